# tavrel_embed(<target> <symbol> <file>): the file's bytes inside the target, between `extern "C" const unsigned char
# <symbol>[]` and `<symbol>_end[]`. The assembler reads the file at build time, so nothing is copied into the tree.
function(tavrel_embed target symbol file)
  if(NOT TARGET ${target})
    return()  # a Windows-only component in the native build
  endif()
  if(WIN32)
    set(section ".section .rdata,\\\"dr\\\"")
  else()
    set(section ".section .rodata")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.c)
  # The compiler cache sees only this source, so it carries the file's digest, renewed whenever the file changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(SHA256 ${file} digest)
  file(CONFIGURE OUTPUT ${source} CONTENT "/* ${digest} */ __asm__(\"${section}\\n.balign 16\\n.global ${symbol}\\n${symbol}:\\n\"
  \".incbin \\\"${file}\\\"\\n.global ${symbol}_end\\n${symbol}_end:\\n.byte 0\\n.text\\n\");
")
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${file} SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${source})
endfunction()

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_SCAN_FOR_MODULES OFF)

include_directories(src)
add_compile_options(
  -Wall -Wextra -Werror -Wshadow=compatible-local -Wimplicit-fallthrough
  -Wno-missing-field-initializers # designated initializers leave the rest zero on purpose
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
add_compile_definitions(_GLIBCXX_ASSERTIONS ASIO_STANDALONE ASIO_NO_DEPRECATED)

if(WIN32)
  set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  add_compile_definitions(_WIN32_WINNT=0x0A00 NTDDI_VERSION=0x0A000006 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  add_compile_options(-fstack-protector-strong -Wa,-mbig-obj)
  add_link_options(-static -fstack-protector-strong LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
else()
  set(TAVREL_SANITIZERS "" CACHE STRING "What -fsanitize takes")
  add_compile_options(-g1 -fsanitize=${TAVREL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fuse-ld=mold -fsanitize=${TAVREL_SANITIZERS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    # The fuzz build is clang's; GCC's builds are the ones that judge warnings, except clang's lock analysis, which
    # GCC has not: what a lock guards is reached only under it (common/base/thread_annotations.hpp).
    add_compile_options(-Wno-unknown-warning-option -Wno-error -Wthread-safety -Werror=thread-safety)
  endif()
  if(TAVREL_SANITIZERS STREQUAL thread)
    add_compile_options(-Wno-tsan) # Asio uses a fence, which the sanitizer cannot model
  endif()
endif()

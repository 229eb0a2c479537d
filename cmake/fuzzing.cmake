# Fuzz targets: each is tests/fuzz/<name>.cpp, declared by one line there. The fuzz preset makes each a libFuzzer
# program in build/fuzz/fuzzers; every other native build links them all into fuzz_test, which replays each
# target's corpus under tests/fuzz/corpus once, so that what a fuzzer once found stays mended.

option(TAVREL_FUZZING "Build libFuzzer programs (clang only)" OFF)
add_custom_target(fuzzers)

# tavrel_fuzz_target(<name> USES <target>...)
function(tavrel_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" USES)
  if(WIN32)
    return()
  endif()
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  if(TAVREL_FUZZING)
    add_executable(fuzz_${name} ${source} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_entry.cpp)
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(fuzz_${name} PRIVATE ${arg_USES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    add_dependencies(fuzzers fuzz_${name})
  else()
    target_sources(fuzz_test PRIVATE ${source})
    target_link_libraries(fuzz_test PRIVATE ${arg_USES})
  endif()
endfunction()

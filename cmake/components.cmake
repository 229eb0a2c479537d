# How components, programs and their tests are declared.

set(empty_source ${PROJECT_BINARY_DIR}/empty.cpp)
file(CONFIGURE OUTPUT ${empty_source} CONTENT "")

# Test code is compiled with little optimisation: it is built far more often than it is slow. MinGW's C++23
# headers make std::type_info::operator== inline while its libstdc++ still exports it, so an unoptimised Windows
# object that compares types would define it twice; -O1 inlines it.
function(tavrel_test_code target)
  target_compile_options(${target} PRIVATE $<IF:$<PLATFORM_ID:Windows>,-O1,-O0>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE googletest)
endfunction()

# Four precompiled headers serve everything: with and without Asio, for the product and for its tests.
set(standard_headers <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <deque> <expected> <filesystem>
  <format> <functional> <map> <memory> <mutex> <optional> <ranges> <set> <span> <string> <thread> <unordered_map>
  <variant> <vector>)
foreach(flavour headers headers_async test_headers test_headers_async)
  add_library(${flavour} OBJECT EXCLUDE_FROM_ALL ${empty_source})
  target_precompile_headers(${flavour} PRIVATE ${standard_headers})
  if(flavour MATCHES async)
    target_precompile_headers(${flavour} PRIVATE <asio.hpp>)
  endif()
  if(flavour MATCHES test)
    target_precompile_headers(${flavour} PRIVATE <gmock/gmock.h>)
    tavrel_test_code(${flavour})
  endif()
endforeach()

# The sources in a folder that belong to this build: *_win.cpp and *_win_test.cpp are for Windows only.
function(tavrel_sources result folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  if(NOT WIN32)
    list(FILTER sources EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# tavrel_component(<name> [ASYNC] [WINDOWS_ONLY] [USES <target>...] [WINDOWS <target or library>...]
#                  [TEST_USES <target>...])
#
# The library of every source in this folder, and <name>_test of every source in its mirror under tests/unit. The
# native build adds the mirror under tests/native in place of the *_win.cpp files. ASYNC code includes Asio. A
# WINDOWS_ONLY component (the window shell, the drawing) is a folder of Windows code: the native build leaves it out.
function(tavrel_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ASYNC;WINDOWS_ONLY" "" "USES;WINDOWS;TEST_USES")
  file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  # Even a component that this build leaves out is known by its folder, so that an include of it is judged too.
  set_property(GLOBAL APPEND PROPERTY tavrel_components ${name})
  set_property(GLOBAL PROPERTY tavrel_place_${name} ${place})
  set_property(GLOBAL PROPERTY tavrel_uses_${name} ${arg_USES} ${arg_WINDOWS})
  if(arg_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(arg_ASYNC)
    set(flavour _async)
  endif()

  tavrel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT WIN32)
    tavrel_sources(replacements ${PROJECT_SOURCE_DIR}/tests/native/${place})
  endif()
  add_library(${name} STATIC ${sources} ${replacements} ${empty_source})
  target_link_libraries(${name} PUBLIC ${arg_USES} "$<$<PLATFORM_ID:Windows>:${arg_WINDOWS}>")
  target_precompile_headers(${name} REUSE_FROM headers${flavour})

  tavrel_sources(tests ${PROJECT_SOURCE_DIR}/tests/unit/${place})
  if(tests)
    add_executable(${name}_test ${tests})
    tavrel_test_code(${name}_test)
    target_link_libraries(${name}_test PRIVATE ${name} ${arg_TEST_USES} test_support)
    target_precompile_headers(${name}_test REUSE_FROM test_headers${flavour})
    set_target_properties(${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1 --gtest_output=xml:results/${name}.xml
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# The components that <name> may include: itself and, through USES and WINDOWS, every component it builds on.
function(tavrel_reachable name result)
  set(reached ${name})
  set(pending ${name})
  while(pending)
    list(POP_FRONT pending next)
    get_property(uses GLOBAL PROPERTY tavrel_uses_${next})
    foreach(used IN LISTS uses)
      get_property(known GLOBAL PROPERTY tavrel_place_${used} SET)
      if(known AND NOT used IN_LIST reached)
        list(APPEND reached ${used})
        list(APPEND pending ${used})
      endif()
    endforeach()
  endwhile()
  set(${result} ${reached} PARENT_SCOPE)
endfunction()

# A component's library is built only after its sources have been checked for includes of a component it does not
# build on (cmake/check_includes.cmake): linking alone would let a header of one slip in. Called once every
# component is declared. The Windows-only files are checked in every build.
function(tavrel_include_checks)
  get_property(components GLOBAL PROPERTY tavrel_components)
  set(places)
  foreach(component IN LISTS components)
    get_property(place GLOBAL PROPERTY tavrel_place_${component})
    list(APPEND places "${place}=${component}")
  endforeach()
  set(folder ${PROJECT_BINARY_DIR}/include_checks)
  foreach(component IN LISTS components)
    if(NOT TARGET ${component})
      continue()
    endif()
    get_property(place GLOBAL PROPERTY tavrel_place_${component})
    tavrel_reachable(${component} allowed)
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${place}/*.[ch]pp ${PROJECT_SOURCE_DIR}/src/${place}/*.[ch]
      ${PROJECT_SOURCE_DIR}/tests/native/${place}/*.[ch]pp)
    file(CONFIGURE OUTPUT ${folder}/${component}.cmake CONTENT
      "set(component ${component})\nset(allowed ${allowed})\nset(places ${places})\nset(files ${files})\n")
    add_custom_command(OUTPUT ${folder}/${component}.checked
      COMMAND ${CMAKE_COMMAND} -DLIST=${folder}/${component}.cmake -DSOURCE=${PROJECT_SOURCE_DIR} -P
        ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      COMMAND ${CMAKE_COMMAND} -E touch ${folder}/${component}.checked
      DEPENDS ${files} ${folder}/${component}.cmake ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
      COMMENT "Checking the includes of ${component}" VERBATIM)
    add_custom_target(${component}_includes DEPENDS ${folder}/${component}.checked)
    add_dependencies(${component} ${component}_includes)
  endforeach()
endfunction()

add_custom_target(programs)

# tavrel_program(<name> DESCRIPTION <text> [WINDOWED] USES <target>...): a shipped program, from this folder's sources.
function(tavrel_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg WINDOWED DESCRIPTION USES)
  if(NOT WIN32)
    return()
  endif()
  set(resources ${PROJECT_SOURCE_DIR}/resources)
  configure_file(${resources}/program.rc.in ${name}.rc @ONLY)
  file(GLOB embedded ${resources}/*)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES OBJECT_DEPENDS "${embedded};${icon}")

  tavrel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${sources} ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  target_link_libraries(${name} PRIVATE ${arg_USES})
  # Each section starts a page of the file, so that Wine maps the program in place and reads in only the pages it
  # runs, where it reads a program of smaller alignment whole into memory; the libraries' debug sections, which the
  # package strips anyway, would be read in with it.
  target_link_options(${name} PRIVATE LINKER:--file-alignment=0x1000 LINKER:--strip-debug)
  set_target_properties(${name} PROPERTIES
    WIN32_EXECUTABLE ${arg_WINDOWED} RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  add_dependencies(${name} icon)
  add_dependencies(programs ${name})
endfunction()

# What the end-to-end tests start or install, besides the programs.
add_custom_target(fixtures)

# The precompiled headers of a test program or a bench: with Asio's for ASYNC code.
function(tavrel_program_headers name async)
  if(async)
    target_precompile_headers(${name} REUSE_FROM headers_async)
  else()
    target_precompile_headers(${name} REUSE_FROM headers)
  endif()
endfunction()

# tavrel_driver(<name> [ASYNC] [WINDOWS_ONLY] USES <target>...): a test program from this folder's sources, in
# build/*/drivers.
function(tavrel_driver name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ASYNC;WINDOWS_ONLY" "" USES)
  if(arg_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  tavrel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${arg_USES})
  tavrel_program_headers(${name} ${arg_ASYNC})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/drivers)
  add_dependencies(fixtures ${name})
endfunction()

# tavrel_standin(<name> [USES <target>...]): build/windows/standins/<name>.dll, from this folder's sources.
function(tavrel_standin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" USES)
  if(NOT WIN32)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.def)
  add_library(${name}_standin MODULE ${sources})
  target_include_directories(${name}_standin PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_standin PRIVATE ${arg_USES})
  set_target_properties(${name}_standin PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/standins)
  add_dependencies(fixtures ${name}_standin)
endfunction()

# What ./dev bench runs; nothing in ./dev test does.
add_custom_target(benches)

# tavrel_bench(<name> [ASYNC] USES <target>...): a measuring program from this folder's sources, in
# build/windows/bench. It runs in the shipped build under Wine: the native builds carry sanitizers, which would swamp
# what is measured. ASYNC code includes Asio.
function(tavrel_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ASYNC" "" USES)
  if(NOT WIN32)
    return()
  endif()
  tavrel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_USES})
  tavrel_program_headers(${name} ${arg_ASYNC})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  add_dependencies(benches ${name})
endfunction()

# cmake -DLIST=<component>.cmake -DSOURCE=<checkout> -P check_includes.cmake
#
# Fails when a file of the component includes a header from the folder of a component it does not build on. LIST
# sets `component`, `allowed` (the components it may include), `places` (folder=component for every component) and
# `files`. Only quoted includes of a component's folder are judged; system headers and the tests' own are not.
cmake_minimum_required(VERSION 3.28)
include(${LIST})
set(refused)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^#include \"[a-z0-9_]+/[a-z0-9_]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([a-z0-9_]+/[a-z0-9_]+)/.*" "\\1" folder "${line}")
    foreach(entry IN LISTS places)
      string(REPLACE "=" ";" pair "${entry}")
      list(GET pair 0 place)
      list(GET pair 1 owner)
      if(place STREQUAL folder AND NOT owner IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE} ${file})
        string(REGEX REPLACE "^#include " "" header "${line}")
        list(APPEND refused "  ${shown} includes ${header}, of ${owner}, which ${component} does not use")
      endif()
    endforeach()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n" refused)
  message(FATAL_ERROR "Includes point where the component's USES do not reach:\n${refused}")
endif()

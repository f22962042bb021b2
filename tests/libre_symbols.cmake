# Fails when an object of the project defines a global symbol that libre or
# librem defines too. Linked statically, such a definition silently takes
# the place of libre's for libre's own callers as well; the engine reaches
# libre's callers through link-time wraps instead (ua/CMakeLists.txt).
#
#   cmake -DNM=<nm> -DLIBRE=<libre archives> -DOWN=<objects, archives>
#         -P libre_symbols.cmake
cmake_minimum_required(VERSION 3.25)

# The global symbols that the given files define, one list.
function(defined_symbols out)
  execute_process(COMMAND ${NM} -P --defined-only -g ${ARGN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${rc}): ${errors}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z] " lines "${text}")
  list(TRANSFORM lines REPLACE "^\n?([^ ]+) .*" "\\1")
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

defined_symbols(libre ${LIBRE})
defined_symbols(own ${OWN})
list(LENGTH libre count)
if(count EQUAL 0)
  message(FATAL_ERROR "no symbols read from ${LIBRE}")
endif()

set(clashes "")
foreach(name IN LISTS own)
  if(name IN_LIST libre)
    list(APPEND clashes "${name}")
  endif()
endforeach()
if(clashes)
  list(JOIN clashes "\n  " shown)
  message(FATAL_ERROR "The project defines symbols of libre or librem:\n  ${shown}")
endif()

# Fails when an object of the project defines a global symbol that libre or
# librem defines too. Linked statically, such a definition silently takes
# the place of libre's for libre's own callers as well; the engine reaches
# libre's callers through link-time wraps instead (ua/CMakeLists.txt).
#
# The one exception is a whole object of libre replaced by the project's
# own variant (REPLACED, names of libre's objects such as "tmr.o"): the
# project must then define every global symbol of that object, so that the
# linker never takes libre's object beside it.
#
#   cmake -DNM=<nm> -DLIBRE=<libre archives> -DOWN=<objects, archives>
#         [-DREPLACED=<libre objects>] -P libre_symbols.cmake
cmake_minimum_required(VERSION 3.25)

# What nm prints of the global symbols that the given files define.
function(nm_defined out)
  execute_process(COMMAND ${NM} -P --defined-only -g ${ARGN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed (${rc}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The global symbols that the given files define, one list.
function(defined_symbols out)
  nm_defined(text ${ARGN})
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z] " lines "${text}")
  list(TRANSFORM lines REPLACE "^\n?([^ ]+) .*" "\\1")
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The global symbols that one member object of the libre archives defines.
function(object_symbols out object)
  nm_defined(text -A ${LIBRE})
  string(REGEX MATCHALL "\\[${object}\\]: [^ \n]+ [A-Za-z] " lines "${text}")
  list(TRANSFORM lines REPLACE "^[^ ]+ ([^ ]+) .*" "\\1")
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

defined_symbols(libre ${LIBRE})
defined_symbols(own ${OWN})
list(LENGTH libre count)
if(count EQUAL 0)
  message(FATAL_ERROR "no symbols read from ${LIBRE}")
endif()

set(missing "")
foreach(object IN LISTS REPLACED)
  object_symbols(replaced "${object}")
  if(NOT replaced)
    message(FATAL_ERROR "libre has no object ${object} to replace")
  endif()
  foreach(name IN LISTS replaced)
    if(NOT name IN_LIST own)
      list(APPEND missing "${object}: ${name}")
    endif()
    list(REMOVE_ITEM libre "${name}")
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "The project's variant of a libre object lacks:\n  ${shown}")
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

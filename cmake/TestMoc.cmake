# moc of the test programs' sources, without the include paths.
#
# moc follows every #include it can find, for the macros and the declared
# metatypes of the headers, and a test source includes Qt Test's, QML's and
# Qt Quick's headers: about two and a half seconds of reading per source.
# A test's classes are its slots, which take no arguments a header
# declares, so their code does not change without those headers (checked
# byte for byte over every test source when this was written). Headers of
# the test support libraries do use declared types (a D-Bus message as a
# signal's argument), and a source that uses a macro moc must read from a
# header (the QML_ registration macros, Q_PLUGIN_METADATA, Q_MOC_INCLUDE)
# needs the paths too: both keep them.

set(svilo_moc_wrapper "${CMAKE_BINARY_DIR}/moc-without-includes.sh")

# svilo_moc_without_includes(): every target of the calling folder (and the
# folders below it) that runs AUTOMOC uses the wrapper.
function(svilo_moc_without_includes)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  file(CONFIGURE OUTPUT "${svilo_moc_wrapper}" CONTENT [=[#!/bin/sh
# Runs moc on a test source without the -I arguments, unless the source
# uses a macro that moc takes from a header (see cmake/TestMoc.cmake).
source=
for arg; do source="$arg"; done
case "$source" in *.cpp) ;; *) exec "@moc@" "$@" ;; esac
if grep -qE '(^|[^A-Za-z0-9_])QML_[A-Z_]+|Q_PLUGIN_METADATA|Q_MOC_INCLUDE' "$source" 2>/dev/null; then
  exec "@moc@" "$@"
fi
for arg; do
  shift
  case "$arg" in -I*) ;; *) set -- "$@" "$arg" ;; esac
done
exec "@moc@" "$@"
]=] @ONLY)
  file(CHMOD "${svilo_moc_wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE
    OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES
          AUTOMOC_EXECUTABLE "${svilo_moc_wrapper}")
      endif()
    endforeach()
    get_property(below DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${below})
  endwhile()
endfunction()

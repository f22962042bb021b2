# Precompiled headers shared by the test programs of a folder.
#
# GCC takes a precompiled header only into a compile whose macros match the
# ones it was made with, wherever its headers test them, and Qt's headers
# test the QT_<MODULE>_LIB macro that each linked Qt module defines (Qt
# Test's header brings its GUI and widget helpers by them, and QTEST_MAIN
# picks its application class). So a folder's targets are grouped by the
# Qt modules their links reach, and each group of a few targets gets a
# header made by a host that links the same modules, hence the same
# macros; a target alone in its group compiles as before. -Winvalid-pch
# (an error with the tree's -Werror) fails a compile that stops matching,
# rather than quietly parsing everything again.

# The QT_<MODULE>_LIB macros that a target's links define (and the names of
# the other links that bring compile flags), sorted, and the targets that
# define them.
function(svilo_qt_macros_of target macros_out modules_out)
  # A target's own links, then what each one passes on to whoever links
  # it (a static library's private links, $<LINK_ONLY:...>, pass on no
  # macros). Qt's imported targets belong to the folder that found them:
  # one first found elsewhere is found here too.
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(seen)
  set(macros)
  set(modules)
  while(todo)
    list(POP_FRONT todo name)
    if(name MATCHES "\\$<" OR name IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${name})
    if(NOT TARGET ${name} AND name MATCHES "^Qt6::([A-Za-z0-9]+)$")
      find_package(Qt6 QUIET COMPONENTS ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${name})
      continue()
    endif()
    get_target_property(defined ${name} INTERFACE_COMPILE_DEFINITIONS)
    if(name MATCHES "^Qt6::" AND defined)
      foreach(macro IN LISTS defined)
        if(macro MATCHES "^QT_[A-Z0-9]+_LIB$")
          list(APPEND macros ${macro})
          list(APPEND modules ${name})
        endif()
      endforeach()
    endif()
    # Flags that define macros too (Threads' -pthread defines _REENTRANT).
    get_target_property(options ${name} INTERFACE_COMPILE_OPTIONS)
    if(options AND NOT name MATCHES "^Qt6::")
      list(APPEND macros ${name})
      list(APPEND modules ${name})
    endif()
    get_target_property(more ${name} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND todo ${more})
    endif()
  endwhile()
  list(SORT macros)
  list(REMOVE_DUPLICATES macros)
  list(REMOVE_DUPLICATES modules)
  set(${macros_out} "${macros}" PARENT_SCOPE)
  set(${modules_out} "${modules}" PARENT_SCOPE)
endfunction()

# The headers worth sharing for a set of Qt macros: Qt Test's whole
# module, and the QML and Qt Quick classes the screens' tests use.
function(svilo_test_headers_for macros out)
  set(headers <QtTest/QtTest>)
  if(QT_GUI_LIB IN_LIST macros)
    list(APPEND headers <QtGui/QGuiApplication> <QtGui/QImage>)
  endif()
  if(QT_QML_LIB IN_LIST macros)
    list(APPEND headers <QtQml/QQmlComponent> <QtQml/QQmlContext> <QtQml/QQmlEngine>)
  endif()
  if(QT_QUICK_LIB IN_LIST macros)
    list(APPEND headers <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)
  endif()
  if(QT_QMLTEST_LIB IN_LIST macros)
    list(APPEND headers <QtQuickTest/quicktest.h>)
  endif()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

# Every executable and static library of the calling folder that links Qt
# Test, grouped as above; groups of at least three share a header.
function(svilo_share_test_headers)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(keys)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    svilo_qt_macros_of(${target} macros modules)
    if(NOT QT_TESTLIB_LIB IN_LIST macros)
      continue()
    endif()
    string(MD5 key "${macros}")
    string(SUBSTRING ${key} 0 8 key)
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(macros_${key} "${macros}")
      set(modules_${key} "${modules}")
    endif()
    list(APPEND targets_${key} ${target})
  endforeach()

  set(source ${CMAKE_CURRENT_BINARY_DIR}/shared_test_headers.cpp)
  file(CONFIGURE OUTPUT ${source}
    CONTENT "// No code: the host of a precompiled header that tests share.\n")
  # ccache takes compiles with a precompiled header only when told that
  # the header's macros and time macros may be trusted (its manual).
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(launcher MATCHES "ccache")
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${launcher})
  endif()
  foreach(key IN LISTS keys)
    list(LENGTH targets_${key} count)
    if(count LESS 3)
      continue()
    endif()
    set(host svilo_test_headers_${key})
    add_library(${host} OBJECT ${source})
    target_link_libraries(${host} PRIVATE ${modules_${key}})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF CXX_COMPILER_LAUNCHER "${launcher}")
    svilo_warnings(${host})
    svilo_test_headers_for("${macros_${key}}" headers)
    target_precompile_headers(${host} PRIVATE ${headers})
    foreach(target IN LISTS targets_${key})
      target_precompile_headers(${target} REUSE_FROM ${host})
      # Loading the header costs a few seconds: not for moc's file, which
      # is nearly always empty (the tests include their moc output).
      set_source_files_properties(
        ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endforeach()
  endforeach()
endfunction()

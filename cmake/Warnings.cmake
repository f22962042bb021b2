# Warnings on everywhere, and clean: the project's own targets call
# svilo_warnings() on themselves.
function(svilo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-unused-parameter
    -Wno-missing-field-initializers)
  if(SVILO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The sanitizer trees also check the invariants stated with SV_ASSERT.
if(SVILO_SANITIZE OR SVILO_TSAN)
  add_compile_definitions(SVILO_ASSERTS=1)
endif()
if(SVILO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SVILO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz tree (clang): every object instrumented for libFuzzer, with
# AddressSanitizer and the invariants on.
if(SVILO_FUZZ)
  add_compile_definitions(SVILO_ASSERTS=1)
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# Compiles a target's files a few at a time in one unit: the test programs
# and the interface's libraries spend most of a build parsing the same
# headers (GoogleTest, Qt) file after file.
function(svilo_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
  # A case's class derives from its file's fixture, which sits in the
  # file's anonymous namespace: once the file is part of a larger unit,
  # GCC takes that for a header's type used across units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

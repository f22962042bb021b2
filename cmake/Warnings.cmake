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

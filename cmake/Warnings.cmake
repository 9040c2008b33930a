# Warnings for the project's own targets. HOTSTART_WERROR turns them into errors; ./run and CI
# build with it on, a user's build has it off so that a newer compiler cannot break it.
option(HOTSTART_WERROR "Treat compiler warnings as errors" OFF)

function(hotstart_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<BOOL:${HOTSTART_WERROR}>:-Werror>)
endfunction()

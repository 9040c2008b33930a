# Warnings for the project's own targets. HOTSTART_WERROR turns them into errors; ./run and CI
# build with it on, a user's build has it off so that a newer compiler cannot break it.
option(HOTSTART_WERROR "Treat compiler warnings as errors" OFF)

# GCC 12 at -O2/-O3 warns falsely on "text" + std::string inside libstdc++ (-Wrestrict, GCC
# bug 105329, fixed in GCC 13); every such site of ours would need rewriting by hand.
set(HOTSTART_GCC12_RESTRICT
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

function(hotstart_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    ${HOTSTART_GCC12_RESTRICT} $<$<BOOL:${HOTSTART_WERROR}>:-Werror>)
endfunction()

# hotstart_game_library(TARGET): makes TARGET a game code library for this hotstart. It puts
# the version of hotstart it is built against into the library (an ELF note, see
# hotstartVersionNote.cpp.in); the code runtime refuses a library without it or built
# against another major.minor version. Every game code library target calls it.
function(hotstart_game_library target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "hotstart_game_library: '${target}' is no target")
  endif()
  target_sources(${target} PRIVATE "${HOTSTART_VERSION_NOTE_SOURCE}")
endfunction()

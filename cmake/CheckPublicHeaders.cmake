# Keeps the installed API closed: a public header (src/PublicHeaders.cmake) includes only
# public headers of the library, as <hotstart/LAYER/Name.h>, the C++ standard library and the
# public dependencies that the installed package names (nlohmann-json, pugixml, protobuf).
# An internal header included by a public one would be missing from an install. Run by the
# build whenever a public header changes:
#   cmake -DSOURCE_DIR=<src> -DLAYERS=<layer,layer,...> -DSTAMP=<file> -P CheckPublicHeaders.cmake
# It writes STAMP when the headers pass and fails naming every offending include otherwise.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/PublicHeaders.cmake)
string(REPLACE "," ";" LAYERS "${LAYERS}")

set(public "")
foreach(layer ${LAYERS})
  file(GLOB headers RELATIVE ${SOURCE_DIR}/${layer} ${SOURCE_DIR}/${layer}/*.h)
  foreach(name ${headers})
    set("layer_of_${name}" ${layer})
    if(name IN_LIST HOTSTART_PUBLIC_HEADERS)
      list(APPEND public ${layer}/${name})
    endif()
  endforeach()
endforeach()

set(errors "")
foreach(header ${public})
  file(STRINGS ${SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
      string(APPEND errors "\n  ${header}: an include it names no header of: ${line}")
      continue()
    endif()
    set(quote ${CMAKE_MATCH_1})
    set(included ${CMAKE_MATCH_2})
    if(quote STREQUAL "\"")
      string(APPEND errors "\n  ${header} includes \"${included}\"; name the library's headers <hotstart/LAYER/Name.h>")
    elseif(included MATCHES "^hotstart/([^/]+)/([^/]+)$")
      set(layer ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(NOT "${layer_of_${name}}" STREQUAL layer)
        string(APPEND errors "\n  ${header} includes <${included}>, which is no header of the library")
      elseif(NOT name IN_LIST HOTSTART_PUBLIC_HEADERS)
        string(APPEND errors "\n  ${header} includes <${included}>, which is internal")
      endif()
    elseif(NOT included MATCHES "^[a-z_]+$|^nlohmann/|^pugixml\\.hpp$|^google/protobuf/")
      string(APPEND errors
             "\n  ${header} includes <${included}>, which is neither standard C++ nor a public dependency")
    endif()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "The installed API must be closed; make these headers public or include them "
                      "in a source file instead:${errors}")
endif()
file(WRITE ${STAMP} "")

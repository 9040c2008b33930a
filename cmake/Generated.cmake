# Protocol-buffer messages: every src/**/proto/*.proto is compiled by protoc into the build
# folder and built into the library. Include them as "foundation/proto/<name>.pb.h".
file(GLOB_RECURSE HOTSTART_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.proto)
set(HOTSTART_PROTO_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
foreach(proto ${HOTSTART_PROTOS})
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/src ${proto})
  string(REGEX REPLACE "\\.proto$" "" stem ${rel})
  set(cc ${HOTSTART_PROTO_OUT}/${stem}.pb.cc)
  set(h ${HOTSTART_PROTO_OUT}/${stem}.pb.h)
  add_custom_command(
    OUTPUT ${cc} ${h}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HOTSTART_PROTO_OUT}
    COMMAND protobuf::protoc --cpp_out=${HOTSTART_PROTO_OUT} -I ${CMAKE_CURRENT_SOURCE_DIR}/src ${proto}
    DEPENDS ${proto} protobuf::protoc
    COMMENT "protoc ${rel}"
    VERBATIM)
  target_sources(hotstart PRIVATE ${cc} ${h})
  # Generated code is not held to the project's warning flags.
  set_source_files_properties(${cc} PROPERTIES COMPILE_OPTIONS "-Wno-error;-Wno-pedantic")
endforeach()
target_include_directories(hotstart PUBLIC ${HOTSTART_PROTO_OUT})

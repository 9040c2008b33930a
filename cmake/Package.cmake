# Installation: the library with its headers under include/hotstart/, the exported target
# hotstart::hotstart with a package configuration (find_package(hotstart)) and a pkg-config
# file, and the two programs.
include(CMakePackageConfigHelpers)

install(TARGETS hotstart EXPORT hotstartTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(HOTSTART_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hotstart)
install(EXPORT hotstartTargets NAMESPACE hotstart:: DESTINATION ${HOTSTART_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/hotstartConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/hotstartConfig.cmake
  INSTALL_DESTINATION ${HOTSTART_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/hotstartConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hotstartConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/hotstartConfigVersion.cmake
  cmake/HotstartGameLibrary.cmake ${HOTSTART_VERSION_NOTE_SOURCE}
  DESTINATION ${HOTSTART_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from where it lies, so an install with --prefix works.
file(RELATIVE_PATH HOTSTART_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/hotstart.pc.in ${CMAKE_CURRENT_BINARY_DIR}/hotstart.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hotstart.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Third-party libraries, all from the system. Those the public headers name (nlohmann-json,
# pugixml, protobuf) are public dependencies of the library; the rest stay private.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Protobuf REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
find_package(CLI11 REQUIRED)  # the command lines of the programs

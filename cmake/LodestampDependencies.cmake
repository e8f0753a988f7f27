# SPDX-License-Identifier: GPL-3.0-or-later
# Every outside library is found here once, as an imported target, so that the
# subsystem folders only name what they link.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test)
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

find_path(SHAPELIB_INCLUDE_DIR shapefil.h PATH_SUFFIXES shapelib libshp)
find_library(SHAPELIB_LIBRARY NAMES shp)
if(SHAPELIB_INCLUDE_DIR AND SHAPELIB_LIBRARY)
  add_library(Shapelib::shp UNKNOWN IMPORTED)
  set_target_properties(Shapelib::shp PROPERTIES
    IMPORTED_LOCATION ${SHAPELIB_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SHAPELIB_INCLUDE_DIR})
endif()

# cpp-httplib serves the fake web services of the tests. Debian ships it as a
# compiled library whose header only declares the server and client; its
# pkg-config file carries the defines (TLS, compression) the library was built
# with, which every user of the header must share, or the classes differ in
# layout between the header and the library. OpenSSL makes the certificates
# of the HTTPS test servers.
if(LODESTAMP_BUILD_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
endif()

if(LODESTAMP_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(LODESTAMP_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(EXIV2 IMPORTED_TARGET exiv2)
endif()

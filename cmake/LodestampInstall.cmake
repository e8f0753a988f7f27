# SPDX-License-Identifier: GPL-3.0-or-later
# The installation in the GNU layout and its Debian package (cpack -G DEB):
# the program and the context-menu launcher in bin, the loadable modules in
# lib/lodestamp, the program's data in share/lodestamp, and the desktop's
# files (entry, AppStream metainfo, icons, manual page) where the desktop
# looks for them. The program finds each part from its own folder.
include(GNUInstallDirs)

set(LODESTAMP_APP_ID org.lodestamp.Lodestamp)
# Not the multiarch lib folder: the program looks for its modules at ../lib/lodestamp.
set(LODESTAMP_MODULE_DIR lib/lodestamp)
set(LODESTAMP_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lodestamp)
option(LODESTAMP_LINK_LEAFLET "Install the map page's Leaflet as a link to the system's copy" ON)

install(TARGETS lodestamp lodestamp-shellext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lodestamp_webviews lodestamp_printing LodestampShellExt LIBRARY DESTINATION ${LODESTAMP_MODULE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/bin/LodestampShellExt.png DESTINATION ${LODESTAMP_MODULE_DIR})

set(R ${PROJECT_SOURCE_DIR}/resources)
install(DIRECTORY ${R}/map/ DESTINATION ${LODESTAMP_DATA_DIR}/map)
if(LODESTAMP_LINK_LEAFLET)
  # A relative link where the system's Leaflet lies under the same prefix, as
  # in the package; an absolute one elsewhere.
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LODESTAMP_DATA_DIR}/map/leaflet\")
    set(target \"${LODESTAMP_LEAFLET_DIR}\")
    if(target STREQUAL \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/javascript/leaflet\")
      set(target ../../javascript/leaflet)
    endif()
    file(REMOVE_RECURSE \"\${link}\")
    file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Linking: \${link} -> \${target}\")")
else()
  install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/map/leaflet DESTINATION ${LODESTAMP_DATA_DIR}/map)
endif()
install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/tzdata DESTINATION ${LODESTAMP_DATA_DIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/help DESTINATION ${LODESTAMP_DATA_DIR})
install(FILES ${R}/cameras.txt DESTINATION ${LODESTAMP_DATA_DIR})
install(FILES ${R}/ExifTool_config DESTINATION ${LODESTAMP_DATA_DIR} RENAME .ExifTool_config)

install(FILES ${R}/${LODESTAMP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${R}/${LODESTAMP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${R}/icons/lodestamp.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LODESTAMP_APP_ID}.svg)

# The icon theme's sizes, drawn from the SVG at build time.
set(icon_sizes 16 22 24 32 48 64 128 256)
add_executable(lodestamp_iconsizes ${PROJECT_SOURCE_DIR}/tools/iconsizes/IconSizes.cpp)
target_link_libraries(lodestamp_iconsizes PRIVATE Qt6::Gui)
set(icon_pngs)
foreach(size ${icon_sizes})
  list(APPEND icon_pngs ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/${LODESTAMP_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_pngs}
  COMMAND lodestamp_iconsizes ${R}/icons/lodestamp.svg ${PROJECT_BINARY_DIR}/icons ${LODESTAMP_APP_ID} ${icon_sizes}
  DEPENDS lodestamp_iconsizes ${R}/icons/lodestamp.svg
  COMMENT "Drawing the program icon at the icon theme's sizes")
add_custom_target(lodestamp_icons ALL DEPENDS ${icon_pngs})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual pages, compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages)
foreach(page lodestamp lodestamp-shellext)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9nc ${R}/${page}.1 > ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    DEPENDS ${R}/${page}.1)
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(lodestamp_manpages ALL DEPENDS ${man_pages})
install(FILES ${PROJECT_BINARY_DIR}/man/lodestamp.1.gz ${PROJECT_BINARY_DIR}/man/lodestamp-shellext.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's copyright and changelog, as Debian wants them in share/doc.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/lodestamp)
configure_file(${R}/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
string(TIMESTAMP LODESTAMP_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${R}/debian/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/doc/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_target(lodestamp_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${doc_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lodestamp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Lodestamp developers <developers@lodestamp.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "geotag photographs and edit their IPTC, XMP and EXIF data")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${R}/debian/description)
set(CPACK_PACKAGE_FILE_NAME lodestamp_${PROJECT_VERSION}_amd64)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lodestamp.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The modules in lib/lodestamp are the program's own, resolved from it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${LODESTAMP_MODULE_DIR})
# libcurl (at the first web access), libarchive (when an ExifTool update is
# unpacked), libzip (at the first archive), LibRaw (at the first RAW file),
# OpenJPEG (at the first JPEG 2000 picture) and shapelib (at the first dBASE
# track) are loaded when needed, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libcurl4, libopenjp2-7, libraw20, libshp2, libzip4, libimage-exiftool-perl, libjs-leaflet, libqt6svg6, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gpsbabel, qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

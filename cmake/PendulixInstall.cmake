# SPDX-License-Identifier: MIT
# PendulixInstall.cmake -- what `cmake --install` puts where (GNUInstallDirs), and the Debian
# package CPack makes of it. Included from the top CMakeLists after every target exists; the
# top file includes CPack itself, last, so that other components can join the package run.
#
# Everything a player needs is the component "runtime" (the package "pendulix"):
#   bin/                          pendulix and the tools pictool, hiscore, libdemo
#   share/pendulix/               the game's files: logo, title, help text, the demo's files
#   share/applications/           the desktop entry
#   share/metainfo/               the AppStream description
#   share/icons/hicolor/          the icon at NxN pixels and scalable, drawn by mkart
#   share/man/man6, man1          the manual pages
#   share/doc/pendulix/           README, the differences from the DOS program, copyright

set(PENDULIX_APP_ID org.pendulix.Pendulix)        # the desktop entry, the icon, the window's class
set(PENDULIX_METAINFO_ID org.pendulix.pendulix)   # AppStream's id, in lower case
set(PENDULIX_ICON_SIZES 16 32 48 64 128 256)
set(gen ${CMAKE_BINARY_DIR}/install)

# The icon at every size, each drawn on its own pixel grid, and the scalable one: mkart draws
# them as PNG pictures and an SVG.
set(icon_files ${gen}/icons/scalable/apps/${PENDULIX_APP_ID}.svg)
set(icon_steps COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons/scalable/apps
               COMMAND ${CMAKE_COMMAND} -E rename ${gen}/icons/icon.svg ${gen}/icons/scalable/apps/${PENDULIX_APP_ID}.svg)
foreach(size ${PENDULIX_ICON_SIZES})
  set(png ${gen}/icons/${size}x${size}/apps/${PENDULIX_APP_ID}.png)
  list(APPEND icon_files ${png})
  list(APPEND icon_steps
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons/${size}x${size}/apps
    COMMAND ${CMAKE_COMMAND} -E rename ${gen}/icons/${size}.png ${png})
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons
  COMMAND mkart --icons ${gen}/icons ${PENDULIX_ICON_SIZES}
  ${icon_steps}
  DEPENDS mkart
  COMMENT "Drawing the icon at ${PENDULIX_ICON_SIZES} pixels and as SVG")

# Manual pages and the Debian changelog, with the version and the data folder filled in, then
# compressed as Debian keeps them (gzip -9n: no name, no time, the same bytes every build).
set(PENDULIX_MANPAGES pendulix.6 pictool.1 hiscore.1 libdemo.1)
set(DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/pendulix)
set(gzipped)
foreach(page ${PENDULIX_MANPAGES})
  configure_file(${CMAKE_SOURCE_DIR}/data/man/${page} ${gen}/man/${page} @ONLY)
  list(APPEND gzipped ${gen}/man/${page})
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${gen}/doc/changelog @ONLY)
list(APPEND gzipped ${gen}/doc/changelog)
set(gz_outputs)
foreach(f ${gzipped})
  add_custom_command(OUTPUT ${f}.gz COMMAND gzip -9 -n -k -f ${f} DEPENDS ${f} VERBATIM)
  list(APPEND gz_outputs ${f}.gz)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/data/desktop/${PENDULIX_METAINFO_ID}.metainfo.xml
               ${gen}/${PENDULIX_METAINFO_ID}.metainfo.xml @ONLY)
add_custom_target(pendulix_install_files ALL DEPENDS ${icon_files} ${gz_outputs})

# The programs. Another program of the package joins this list (tests/install_check.sh checks
# the hardening of every program a package holds).
set(PENDULIX_PROGRAMS pendulix pictool hiscore_tool libdemo)
install(TARGETS ${PENDULIX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The game's files, as the build made them beside the game
install(FILES ${CMAKE_BINARY_DIR}/run/orva.lcr ${CMAKE_BINARY_DIR}/run/pndxttl.crx
              ${CMAKE_BINARY_DIR}/run/readme.pdx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pendulix COMPONENT runtime)
install(DIRECTORY ${CMAKE_BINARY_DIR}/run/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pendulix/demo
        COMPONENT runtime)

# The desktop
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/${PENDULIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${gen}/${PENDULIX_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT runtime)
install(DIRECTORY ${gen}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT runtime
        FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")

# Manual pages and documents
foreach(page ${PENDULIX_MANPAGES})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${gen}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT runtime)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/differences.md
              ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${gen}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# ---------------------------------------------------------------------------------------------
# The Debian package: one .deb per component, pendulix_<version>_<arch>.deb for the runtime,
# its dependencies computed by dpkg-shlibdeps from the programs' libraries. A Debian game
# keeps its programs in /usr/games: `./build.sh package` builds with CMAKE_INSTALL_BINDIR=games.
# ---------------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pendulix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pendulix developers")
set(CPACK_PACKAGE_CONTACT "The Pendulix developers <pendulix@pendulix.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})   # where the game looks for its data
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pendulix.org/")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME pendulix)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Pendulix")
# The first line of a component's description is its package's synopsis (no summary is set for
# the whole run: CPack would put it before every package's own).
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "arcade game: melt the icicles, dodge the balls
Pendulix is a DOS arcade game rebuilt as a native program. Sixteen icicles
grow down from the top of the screen; you steer a small craft through the
band below them and melt the icicle above you for points, while balls bounce
through the field. The hundred best games are kept in a hall of fame.
.
The package holds the game, its picture tool, the hall-of-fame printer and
the support library's demo.")

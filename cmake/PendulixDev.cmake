# SPDX-License-Identifier: MIT
# The development kit: what a program of one's own needs to build on the support library,
# installed as the component "dev" (the Debian package pendulix-dev): the program-facing
# headers under include/pendulix/<folder>, the static libraries, the CMake package
# (find_package(Pendulix) gives Pendulix::pc, ::machine, ::graphics, ::text, ::host) and
# pendulix.pc for pkg-config. The runtime component's rules live in PendulixInstall.cmake.
#
# The kit is the PC, the machine services, graphics and text, and the hosts with their start-up
# (pc_run). The game and its hall of fame are not part of it; neither are pc/pc_host.h, the
# PC's internals and the hosts' own headers: a program never sees them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PENDULIX_KIT_LIBS pc machine graphics text host host_sdl host_headless host_shared)
set(PENDULIX_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pendulix)
set(PENDULIX_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/pendulix)

# Installed, the archives carry the project's name: a libpc.a or libtext.a in /usr/lib would
# be anyone's. The targets keep their names (Pendulix::pc).
foreach(lib ${PENDULIX_KIT_LIBS})
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME pendulix_${lib} EXPORT_NAME ${lib})
endforeach()

# Headers: pc.h alone from the PC, every header of the three library folders.
install(FILES ${CMAKE_SOURCE_DIR}/pc/pc.h DESTINATION ${PENDULIX_INCLUDEDIR}/pc COMPONENT dev)
foreach(folder machine graphics text)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${headers} DESTINATION ${PENDULIX_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()

install(TARGETS ${PENDULIX_KIT_LIBS} EXPORT PendulixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT PendulixTargets NAMESPACE Pendulix:: DESTINATION ${PENDULIX_CMAKEDIR} COMPONENT dev)
# What the hosts link through pkg-config, for the config file and pendulix.pc to find again:
# SDL2 and libpng, and Xlib when the window host was built with it.
set(PENDULIX_PKG_DEPS "SDL2:sdl2 PNG:libpng")
set(PENDULIX_PC_REQUIRES "sdl2 libpng")
set(PENDULIX_DEB_DEPENDS "libsdl2-dev, libpng-dev, pkg-config")
if(TARGET PkgConfig::X11)
  string(APPEND PENDULIX_PKG_DEPS " X11:x11")
  string(APPEND PENDULIX_PC_REQUIRES " x11")
  string(APPEND PENDULIX_DEB_DEPENDS ", libx11-dev")
endif()
# The example and the demo art it draws (the config file names the folder as Pendulix_ART_DIR).
set(PENDULIX_EXAMPLEDIR ${CMAKE_INSTALL_DATADIR}/doc/pendulix-dev/examples/hello)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PendulixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/lib/kit/PendulixConfig.cmake INSTALL_DESTINATION ${PENDULIX_CMAKEDIR}
  PATH_VARS PENDULIX_EXAMPLEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/lib/kit/PendulixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/lib/kit/PendulixConfig.cmake
              ${CMAKE_BINARY_DIR}/lib/kit/PendulixConfigVersion.cmake
        DESTINATION ${PENDULIX_CMAKEDIR} COMPONENT dev)

# pendulix.pc finds the prefix from where it lies (${pcfiledir}), so a moved or staged install
# still names its own files. Static archives, so the order of -l is the order of the layers,
# top first.
set(PENDULIX_PC_LIBS "")
foreach(lib host host_sdl host_headless host_shared text graphics machine pc)
  string(APPEND PENDULIX_PC_LIBS " -lpendulix_${lib}")
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(prefix "${CMAKE_INSTALL_PREFIX}")
else()
  set(prefix "\${pcfiledir}")
  string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  string(APPEND prefix "/${up}")
endif()
set(PENDULIX_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(PENDULIX_PC_OUT ${CMAKE_BINARY_DIR}/lib/kit/pendulix.pc)
configure_file(${CMAKE_SOURCE_DIR}/cmake/pendulix.pc.in ${PENDULIX_PC_OUT} @ONLY)
install(FILES ${PENDULIX_PC_OUT} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The example, with the demo art it draws, for a programmer to copy and build.
install(FILES ${CMAKE_SOURCE_DIR}/examples/hello/CMakeLists.txt ${CMAKE_SOURCE_DIR}/examples/hello/hello.cpp
              ${CMAKE_SOURCE_DIR}/data/demo/demo.gsk ${CMAKE_SOURCE_DIR}/data/demo/demo.gso
              ${CMAKE_SOURCE_DIR}/data/demo/demo.ktf
        DESTINATION ${PENDULIX_EXAMPLEDIR} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/docs/library.md ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
              ${gen}/doc/changelog.gz   # made by PendulixInstall.cmake
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pendulix-dev COMPONENT dev)

# The package: pendulix-dev from the same CPack run as the game's package.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME pendulix-dev)
set(CPACK_DEBIAN_DEV_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Building against the kit needs the compiler, pkg-config and the headers of SDL2 and libpng
# (the config file and pendulix.pc name them); the archives hold no shared-library dependency
# for dpkg-shlibdeps to find.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${PENDULIX_DEB_DEPENDS}")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Pendulix development kit")
# The first line is the package's synopsis, the rest its description.
set(CPACK_COMPONENT_DEV_DESCRIPTION "support library of the Pendulix game - development kit
The library under the Pendulix game, for 320x200 VGA programs of one's own
on an emulated PC: screen and palette, shapes and shape files, pictures,
text and fonts, popups, the file viewer, keyboard, clock, mouse, joystick,
expanded memory, the debug console and the exit routine. The programs run
in a window (SDL2) or headless from a script.
.
Headers, static libraries, a CMake package (find_package(Pendulix)),
pendulix.pc for pkg-config, the guide and an example program.")
list(APPEND CPACK_COMPONENTS_ALL dev)

# examples/hello built in the tree as well, through the same find_package(Pendulix): here the
# Pendulix:: targets are the tree's own libraries, and the package found is a stub saying so.
option(PENDULIX_EXAMPLES "Build examples/hello in the tree" ON)
if(PENDULIX_EXAMPLES)
  foreach(lib ${PENDULIX_KIT_LIBS})
    add_library(Pendulix::${lib} ALIAS ${lib})
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/lib/intree/PendulixConfig.cmake
       "# In the tree the Pendulix:: targets are aliases of its own libraries.\n"
       "set(Pendulix_ART_DIR \"${CMAKE_SOURCE_DIR}/data/demo\")\n")
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/lib/intree/PendulixConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  set(Pendulix_DIR ${CMAKE_BINARY_DIR}/lib/intree CACHE INTERNAL "")
  add_subdirectory(${CMAKE_SOURCE_DIR}/examples/hello ${CMAKE_BINARY_DIR}/examples/hello)
endif()

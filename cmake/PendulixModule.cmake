# SPDX-License-Identifier: MIT
# pendulix_module(NAME FOLDER <dir> SOURCES <files...> [HEADERS <files...>] [DEPENDS <targets...>])
#
# One static library for one folder of the tree. The library's headers are reachable to the
# library itself and to whatever links it, and to nothing else: each library gets an include
# tree of its own under build/include/NAME that holds only its folder (a link to it), and the
# trees of its dependencies come with target_link_libraries. So a module that includes a
# header of a layer it does not depend on fails to build ("No such file or directory"), and
# the layering in the CMakeLists files is the layering of the code.
#
# HEADERS: for a folder that holds more than one library (host/), link only these headers.
#
# Installed (cmake/PendulixDev.cmake), the headers of every folder go under
# include/pendulix/<folder>, one tree for all, so "pc/pc.h" resolves the same way there.
include(GNUInstallDirs)
function(pendulix_module name)
  cmake_parse_arguments(M "" "FOLDER" "SOURCES;HEADERS;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  set(tree ${CMAKE_BINARY_DIR}/include/${name})
  # A build folder made when the module's tree was of the other kind (a link to the folder,
  # or a folder of links) has it replaced: never write into the source folder through a link.
  if(M_HEADERS AND IS_SYMLINK ${tree}/${M_FOLDER})
    file(REMOVE ${tree}/${M_FOLDER})
  elseif(NOT M_HEADERS AND IS_DIRECTORY ${tree}/${M_FOLDER} AND NOT IS_SYMLINK ${tree}/${M_FOLDER})
    file(REMOVE_RECURSE ${tree}/${M_FOLDER})
  endif()
  if(M_HEADERS)
    file(MAKE_DIRECTORY ${tree}/${M_FOLDER})
    foreach(h ${M_HEADERS})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${tree}/${M_FOLDER}/${h} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${tree}/${M_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${tree}/${M_FOLDER} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${tree}>
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/pendulix>)
  if(M_DEPENDS)
    target_link_libraries(${name} PUBLIC ${M_DEPENDS})
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# site.cmake -- the browser build's site, included by the top CMakeLists under emcmake: the
# game as pendulix.js and pendulix.wasm, its files preloaded (pendulix.data), and the page.
# The art is drawn by a native mkart, which the browser build cannot run: PENDULIX_MKART.
set(PENDULIX_MKART "" CACHE FILEPATH "A native mkart to draw the art with (./build.sh web builds one)")
if(NOT PENDULIX_MKART OR NOT EXISTS "${PENDULIX_MKART}")
  message(FATAL_ERROR "The browser build needs a native mkart: -DPENDULIX_MKART=/path/to/mkart (./build.sh web)")
endif()

set(web_src ${CMAKE_SOURCE_DIR}/host/web)
set(web_site ${CMAKE_BINARY_DIR}/site)
set(web_data ${CMAKE_BINARY_DIR}/data)
set(web_files ${web_data}/orva.lcr ${web_data}/pndxttl.crx ${web_data}/readme.pdx)
add_custom_command(OUTPUT ${web_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_data}
  COMMAND ${PENDULIX_MKART} ${web_data}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/readme.pdx ${web_data}/readme.pdx
  DEPENDS ${PENDULIX_MKART} ${CMAKE_SOURCE_DIR}/data/readme.pdx
  COMMENT "Drawing the art and copying the help text for the site")
add_custom_target(web_data DEPENDS ${web_files})
add_dependencies(pendulix web_data)

set_target_properties(pendulix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_site} SUFFIX ".js"
  LINK_DEPENDS "${web_src}/web_page.js;${web_src}/web_ui.js;${web_files}")
target_link_options(pendulix PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -lidbfs.js
  "SHELL:--pre-js ${web_src}/web_page.js"
  "SHELL:--pre-js ${web_src}/web_ui.js"
  "SHELL:--preload-file ${web_data}@/data")

# The page, its manifest and icons, and last the service worker, named after all of them.
# The icons, as mkart draws them for each size, in 256 colours (a third of the bytes).
set(web_icons ${web_site}/icon-192.png ${web_site}/icon-512.png)
set(web_icon_dir ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${web_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_icon_dir}
  COMMAND ${PENDULIX_MKART} --web-icons ${web_icon_dir} 192 512
  COMMAND ${CMAKE_COMMAND} -E copy ${web_icon_dir}/192.png ${web_site}/icon-192.png
  COMMAND ${CMAKE_COMMAND} -E copy ${web_icon_dir}/512.png ${web_site}/icon-512.png
  DEPENDS ${PENDULIX_MKART}
  COMMENT "Drawing the site's icons")
add_custom_command(OUTPUT ${web_site}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/manifest.webmanifest ${web_site}/manifest.webmanifest
  DEPENDS ${web_src}/manifest.webmanifest)
add_custom_command(OUTPUT ${web_site}/index.html ${web_site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${web_site} -DSRC=${web_src} -P ${web_src}/mksite.cmake
  DEPENDS pendulix $<TARGET_FILE:pendulix> ${web_site}/manifest.webmanifest ${web_icons}
          ${web_src}/index.html ${web_src}/sw.js.in ${web_src}/mksite.cmake)
add_custom_target(web_page ALL DEPENDS ${web_site}/index.html ${web_site}/sw.js)

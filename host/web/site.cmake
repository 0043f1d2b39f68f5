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
  LINK_DEPENDS "${web_src}/web_page.js;${web_files}")
target_link_options(pendulix PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web
  -lidbfs.js
  "SHELL:--pre-js ${web_src}/web_page.js"
  "SHELL:--preload-file ${web_data}@/data")

add_custom_command(OUTPUT ${web_site}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/index.html ${web_site}/index.html
  DEPENDS ${web_src}/index.html)
add_custom_target(web_page ALL DEPENDS ${web_site}/index.html)

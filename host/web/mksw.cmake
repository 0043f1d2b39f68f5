# mksw.cmake -- writes the site's service worker with a version that is a digest of the site's
# files: cmake -DSITE=dir -DIN=sw.js.in -P mksw.cmake
set(all "")
foreach(f index.html pendulix.js pendulix.wasm pendulix.data manifest.webmanifest icon-192.png icon-512.png)
  file(SHA256 ${SITE}/${f} h)
  string(APPEND all ${h})
endforeach()
string(SHA256 v "${all}")
string(SUBSTRING ${v} 0 16 PENDULIX_SITE_VERSION)
configure_file(${IN} ${SITE}/sw.js @ONLY)

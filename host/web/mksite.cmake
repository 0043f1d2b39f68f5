# SPDX-License-Identifier: MIT
# mksite.cmake -- the last step of the site: the page, told the sizes of the files it loads
# (for its loading bar, whatever the server says), and the service worker, whose cache is named
# after a digest of every file of the site.
#   cmake -DSITE=dir -DSRC=host/web -P mksite.cmake
set(sizes "")
foreach(f pendulix.wasm pendulix.data pendulix.js)
  file(SIZE ${SITE}/${f} n)
  list(APPEND sizes ${n})
endforeach()
string(REPLACE ";" ", " PENDULIX_SITE_SIZES "${sizes}")
configure_file(${SRC}/index.html ${SITE}/index.html @ONLY)
set(all "")
foreach(f index.html pendulix.js pendulix.wasm pendulix.data manifest.webmanifest icon-192.png icon-512.png)
  file(SHA256 ${SITE}/${f} h)
  string(APPEND all ${h})
endforeach()
string(SHA256 v "${all}")
string(SUBSTRING ${v} 0 16 PENDULIX_SITE_VERSION)
configure_file(${SRC}/sw.js.in ${SITE}/sw.js @ONLY)

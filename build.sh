#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build.sh -- set up, build, and play or test Pendulix on Debian 12.
#   ./build.sh play    install what is missing, build the game alone, start it
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh build   install what is missing, build
#   ./build.sh server  build, start the online hall of fame at http://127.0.0.1:8080/
#                      (SQLite in build/board; Ctrl+C stops it)
#   ./build.sh server-test   the server's tests on SQLite and on a throwaway PostgreSQL cluster
#   ./build.sh install [PREFIX]   build for PREFIX (default ~/.local) and install there
#   ./build.sh package            build the Debian package pendulix_<version>_<arch>.deb
#   ./build.sh check-tools        install what the install checks use (tests/install_check.sh)
#   ./build.sh docs               the library's API reference (Doxygen) into build/docs/html
#   ./build.sh fuzz               install what is missing (clang too), build the fuzz targets in
#                                 build-fuzz/ and run each for FUZZ_SECONDS (20) seconds
#   ./build.sh web       the browser edition into build-web/ (the site: build-web/site/)
#   ./build.sh web-serve [PORT]  build it and serve the site on http://127.0.0.1:PORT/ (PORT, or
#                        the environment's PORT, or 8000)
#   ./build.sh web-test  build it and compare it with the native program, then play it in
#                        a headless chromium
#   ./build.sh format [FILE...]  lay out the C++ files given (default: every one in the tree)
#                                as .clang-format says
#   ./build.sh format-check      fail, naming them, when any C++ file is not laid out so
# BUILD_DIR (default: build), PACKAGE_BUILD_DIR (default: build-package), WEB_BUILD_DIR
# (default: build-web) and CMAKE_FLAGS are honoured.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/build}
web_build=${WEB_BUILD_DIR:-$here/build-web}
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev nlohmann-json3-dev
          libcpp-httplib-dev libsqlite3-dev libpq-dev libseccomp-dev)
web_packages=(emscripten python3)
test_packages=(chromium)
server_test_packages=(postgresql)
# What the tests of the window on a real X server use: a private X server, a window manager,
# keys and the pointer from xdotool, the window's properties and a second window to take the
# focus (xprop, xwininfo, xmessage), pictures (ImageMagick).
window_test_packages=(xvfb openbox xdotool x11-utils imagemagick)
format_packages=(clang-format)

# The C++ files of the tree (tracked by git), or those given.
cxx_files() {
  if [ $# -gt 0 ]; then printf '%s\n' "$@"; else git -C "$here" ls-files '*.cpp' '*.h' | sed "s|^|$here/|"; fi
}
do_format() {
  install_missing "${format_packages[@]}"
  cxx_files "$@" | xargs -r clang-format -i --style=file
}
do_format_check() {
  install_missing "${format_packages[@]}"
  cxx_files | xargs -r clang-format --dry-run --Werror --style=file
}

# The packages for the Debian package (dpkg-shlibdeps and file compute its dependencies), and
# those the install checks use.
package_tools=(dpkg-dev file)
check_tools=(desktop-file-utils appstream lintian devscripts man-db "${package_tools[@]}")

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "build.sh: Debian packages are missing; as root, run: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo=sudo
  fi
  echo "build.sh: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

do_build() {
  install_missing
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" ${CMAKE_FLAGS:-} "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

# The browser edition: the same sources under emcmake, with the art drawn by a native mkart.
# Debian's emscripten runs its JavaScript optimiser with the node on PATH, which finds Debian's
# own JavaScript modules only through NODE_PATH when it is not Debian's node.
do_web() {
  install_missing "${web_packages[@]}"
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" ${CMAKE_FLAGS:-} >/dev/null
  cmake --build "$build" -j"$(nproc)" --target mkart
  emcmake cmake -S "$here" -B "$web_build" -DCMAKE_BUILD_TYPE=Release -DPENDULIX_MKART="$build/mkart" >/dev/null
  cmake --build "$web_build" -j"$(nproc)"
  echo "build.sh: the site is in $web_build/site"
}

# The game is built for the prefix it is installed in: it looks for its files there.
do_install() {
  local prefix=${1:-$HOME/.local}
  case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
  do_build -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --install "$build"
  echo "build.sh: installed in $prefix: run $prefix/bin/pendulix"
  case ":$PATH:" in *":$prefix/bin:"*) ;; *) echo "build.sh: $prefix/bin is not on your PATH" ;; esac
}

# A release build of its own for /usr (the programs in /usr/games, as Debian keeps games),
# without tests and benchmarks, made into a .deb. It is built with Debian's flags
# (dpkg-buildflags, every hardening feature: fortify, strong stack protector, full RELRO with
# immediate binding, PIE), given to CMake each time so that a configured folder takes them too.
do_package() {
  install_missing "${package_tools[@]}"
  local pkg=${PACKAGE_BUILD_DIR:-$here/build-package}
  local CPPFLAGS CXXFLAGS LDFLAGS
  CPPFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
  CXXFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
  LDFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  # Two protections hardening-check looks for that Debian 12's dpkg-buildflags leaves out.
  local more=-fstack-clash-protection
  case $(dpkg --print-architecture) in
    amd64|i386) more+=" -fcf-protection" ;;
    arm64) more+=" -mbranch-protection=standard" ;;
  esac
  for f in $more; do [[ " $CXXFLAGS " == *" $f "* ]] || CXXFLAGS+=" $f"; done
  cmake -S "$here" -B "$pkg" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS -pie" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DPENDULIX_TESTS=OFF -DPENDULIX_BENCH=OFF >/dev/null
  cmake --build "$pkg" -j"$(nproc)"
  rm -f "$pkg"/*.deb
  (cd "$pkg" && cpack -G DEB >/dev/null)
  ls "$pkg"/pendulix*.deb
}

# A few test programs at a time: some tests run against the real clock (the window host's
# sound), and a machine crowded with test processes makes them wait for nothing.
test_jobs() { local n; n=$(nproc); echo $(( n < 4 ? n : 4 )); }

# The API reference from the comments of the kit's headers; every Doxygen warning fails it.
do_docs() {
  local packages=(doxygen)
  install_missing
  local version out=$build/docs
  version=$(sed -n 's/^project(pendulix VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
  mkdir -p "$out"
  (cd "$here" && VERSION=$version OUTPUT=$out doxygen docs/api/Doxyfile)
  echo "build.sh: the API reference is $out/html/index.html"
}

# The fuzz targets: their own configuration, built with clang and libFuzzer.
do_fuzz() {
  packages+=(clang libclang-rt-14-dev)
  install_missing
  local fbuild=${FUZZ_BUILD_DIR:-$here/build-fuzz}
  cmake -S "$here" -B "$fbuild" -DPENDULIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fbuild" -j"$(nproc)"
  "$here/tests/fuzz/run.sh" "$fbuild" "${FUZZ_SECONDS:-20}"
}

case ${1:-play} in
  # Only the game and its data files: the tests and benchmarks wait for `test` or `build`.
  play)  BUILD_TARGET=pendulix do_build
         echo "build.sh: starting $build/run/pendulix"
         exec "$build/run/pendulix" ;;
  test)  install_missing "${window_test_packages[@]}"
         do_build; cd "$build" && ctest --output-on-failure -j"$(test_jobs)" ;;
  build) do_build ;;
  server)
    do_build
    site=()
    [ -d "$web_build/site" ] && site=(--site "$web_build/site")
    exec "$build/run/pendulix-server" --data "$build/board" "${site[@]}" ;;
  server-test)
    install_missing "${server_test_packages[@]}"
    do_build
    cd "$build" && "$here/tests/server/pg_cluster.sh" ctest --output-on-failure -R '^server_test$' ;;
  install) do_install "${2:-}" ;;
  package) do_package ;;
  check-tools) install_missing "${check_tools[@]}" ;;
  docs)  do_docs ;;
  fuzz)  do_fuzz ;;
  format) shift; do_format "$@" ;;
  format-check) do_format_check ;;
  web)   do_web ;;
  web-serve)
    port=${2:-${PORT:-8000}}
    case $port in ''|*[!0-9]*) echo "build.sh: the port \"$port\" is not a number" >&2; exit 2 ;; esac
    do_web
    exec python3 "$here/host/web/serve.py" "$web_build/site" "$port" ;;
  web-test)
    install_missing "${web_packages[@]}" "${test_packages[@]}"
    # npm comes with node; Debian's is installed only when there is none at all.
    command -v npm >/dev/null || install_missing npm
    do_build
    do_web
    (cd "$here/tests/web" && npm ci --no-audit --no-fund --silent)
    node "$here/tests/web/web_test.mjs" --site "$web_build/site" --native "$build/run/pendulix" ;;
  *) echo "usage: $0 play|test|build|install [PREFIX]|package|check-tools|docs|fuzz|web|web-serve|web-test|format [FILE...]|format-check" >&2; exit 2 ;;
esac

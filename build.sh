#!/usr/bin/env bash
# build.sh -- set up, build, and play or test Pendulix on Debian 12.
#   ./build.sh play    install what is missing, build, start the game
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh build   install what is missing, build
#   ./build.sh web       the browser edition into build-web/ (the site: build-web/site/)
#   ./build.sh web-serve build it and serve the site on http://127.0.0.1:8000/
#   ./build.sh web-test  build it and compare it with the native program, then play it in
#                        a headless chromium
# BUILD_DIR (default: build) and CMAKE_FLAGS are honoured; WEB_BUILD_DIR (default: build-web).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/build}
web_build=${WEB_BUILD_DIR:-$here/build-web}
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev)
web_packages=(emscripten python3)
test_packages=(chromium)

install_missing() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

do_build() {
  install_missing
  # shellcheck disable=SC2086
  cmake -S "$here" -B "$build" ${CMAKE_FLAGS:-} >/dev/null
  cmake --build "$build" -j"$(nproc)"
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

# A few test programs at a time: some tests run against the real clock (the window host's
# sound), and a machine crowded with test processes makes them wait for nothing.
test_jobs() { local n; n=$(nproc); echo $(( n < 4 ? n : 4 )); }

case ${1:-play} in
  play)  do_build; cd "$build/run" && exec ./pendulix ;;
  test)  do_build; cd "$build" && ctest --output-on-failure -j"$(test_jobs)" ;;
  build) do_build ;;
  web)   do_web ;;
  web-serve)
    do_web
    echo "build.sh: serving the site on http://127.0.0.1:8000/ (Ctrl-C stops)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$web_build/site" ;;
  web-test)
    install_missing "${web_packages[@]}" "${test_packages[@]}"
    # npm comes with node; Debian's is installed only when there is none at all.
    command -v npm >/dev/null || install_missing npm
    do_build
    do_web
    (cd "$here/tests/web" && npm ci --no-audit --no-fund --silent)
    node "$here/tests/web/web_test.mjs" --site "$web_build/site" --native "$build/run/pendulix" ;;
  *) echo "usage: $0 play|test|build|web|web-serve|web-test" >&2; exit 2 ;;
esac

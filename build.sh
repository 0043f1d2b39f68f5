#!/usr/bin/env bash
# build.sh -- set up, build, and play or test Pendulix on Debian 12.
#   ./build.sh play    install what is missing, build, start the game
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh build   install what is missing, build
# BUILD_DIR (default: build) and CMAKE_FLAGS are honoured.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/build}
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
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

# A few test programs at a time: some tests run against the real clock (the window host's
# sound), and a machine crowded with test processes makes them wait for nothing.
test_jobs() { local n; n=$(nproc); echo $(( n < 4 ? n : 4 )); }

case ${1:-play} in
  play)  do_build; cd "$build/run" && exec ./pendulix ;;
  test)  do_build; cd "$build" && ctest --output-on-failure -j"$(test_jobs)" ;;
  build) do_build ;;
  *) echo "usage: $0 play|test|build" >&2; exit 2 ;;
esac

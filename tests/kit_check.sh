#!/usr/bin/env bash
# kit_check.sh BUILD -- the development kit as a programmer outside the tree gets it: install
# the component "dev" into a temporary prefix, build examples/hello from the installed copy
# with CMake and with pkg-config, run both on the headless host with a script, and compare
# their snapshots with those of the example built in the tree (BUILD/examples/hello). They
# must be identical. Fails loudly at the first difference.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-kit.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "kit_check: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --component dev --prefix "$prefix" >/dev/null
example=$prefix/share/doc/pendulix-dev/examples/hello
[ -f "$example/hello.cpp" ] || fail "the installed kit has no examples/hello"
for h in pc/pc_host.h pc/pc_internal.h host; do
  [ ! -e "$prefix/include/pendulix/$h" ] || fail "private header installed: include/pendulix/$h"
done

# With CMake: find_package(Pendulix) through CMAKE_PREFIX_PATH, nothing of the tree.
cmake -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null

# With pkg-config: the archives are static, so --static brings SDL2 and libpng along.
mkdir -p "$work/pkg"
for ext in gsk gso ktf; do cp "$example/demo.$ext" "$work/pkg/hello.$ext"; done
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/pkg/hello" "$example/hello.cpp" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --static --cflags --libs pendulix)

# One run: the program from its own folder, snapshots into OUT.
run() {
  local dir=$1 out=$2
  mkdir -p "$out"
  (cd "$dir" && PENDULIX_HOST=headless PENDULIX_SCRIPT="$here/tests/kit/hello.script" \
     PENDULIX_SNAPDIR="$out" ./hello) || fail "hello in $dir ended with status $?"
}
run "$build/examples/hello" "$work/snap-tree"
run "$work/cmake" "$work/snap-cmake"
run "$work/pkg" "$work/snap-pkg"

n=0
for bin in "$work"/snap-tree/*.bin; do
  name=$(basename "$bin")
  for other in cmake pkg; do
    cmp "$bin" "$work/snap-$other/$name" || fail "$name of the $other build differs from the tree's"
  done
  n=$((n + 1))
done
[ "$n" -ge 2 ] || fail "the script made $n snapshots, expected 2"
echo "kit_check: examples/hello built with CMake and with pkg-config against the installed kit;" \
     "$n snapshots identical to the tree's"

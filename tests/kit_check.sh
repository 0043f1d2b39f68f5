#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kit_check.sh BUILD -- the development kit as a programmer outside the tree gets it: install
# the component "dev" into a temporary prefix and move it, build examples/hello from the
# installed copy with CMake and with pkg-config, and a copy of the tree's examples/hello with
# CMake (its art found through the kit), run each on the headless host with a script, and compare
# their snapshots with those of the example built in the tree (BUILD/examples/hello). They
# must be identical. Fails loudly at the first difference.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-kit.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "kit_check: $*" >&2; exit 1; }

# Installed in one folder and then moved: the CMake package and pendulix.pc find their files
# from where they lie.
prefix=$work/prefix
cmake --install "$build" --component dev --prefix "$work/staged" >/dev/null
mv "$work/staged" "$prefix"
pc_include=$(PKG_CONFIG_PATH=$(echo "$prefix"/lib*/pkgconfig "$prefix"/lib/*/pkgconfig | tr ' ' :) \
  pkg-config --variable=includedir pendulix) || fail "pkg-config finds no pendulix.pc in $prefix"
[ "$(cd "$pc_include" && pwd)" = "$prefix/include/pendulix" ] || fail "pendulix.pc names $pc_include, not the moved $prefix"
example=$prefix/share/doc/pendulix-dev/examples/hello
[ -f "$example/hello.cpp" ] || fail "the installed kit has no examples/hello"
for h in pc/pc_host.h pc/pc_internal.h host; do
  [ ! -e "$prefix/include/pendulix/$h" ] || fail "private header installed: include/pendulix/$h"
done

# With CMake: find_package(Pendulix) through CMAKE_PREFIX_PATH, nothing of the tree.
cmake -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null

# The tree's examples/hello copied anywhere, without the art beside it: the art comes from the
# kit. With the kit's art gone, the configure names the variable to set.
mkdir -p "$work/copy"
cp "$here/examples/hello/CMakeLists.txt" "$here/examples/hello/hello.cpp" "$work/copy/"
cmake -S "$work/copy" -B "$work/copied" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null || fail "a copy of examples/hello does not configure"
cmake --build "$work/copied" >/dev/null
mv "$example" "$work/art-away"
if cmake -S "$work/copy" -B "$work/noart" -DCMAKE_PREFIX_PATH="$prefix" >"$work/noart.log" 2>&1; then
  fail "examples/hello configured without its art"
fi
grep -q 'HELLO_ART_DIR=<folder>' "$work/noart.log" || fail "without its art the configure does not say what to set: $(cat "$work/noart.log")"
mv "$work/art-away" "$example"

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
run "$work/copied" "$work/snap-copied"

n=0
for bin in "$work"/snap-tree/*.bin; do
  name=$(basename "$bin")
  for other in cmake pkg copied; do
    cmp "$bin" "$work/snap-$other/$name" || fail "$name of the $other build differs from the tree's"
  done
  n=$((n + 1))
done
[ "$n" -ge 2 ] || fail "the script made $n snapshots, expected 2"
echo "kit_check: examples/hello built with CMake, with pkg-config and as a copy against the moved kit;" \
     "$n snapshots identical to the tree's"

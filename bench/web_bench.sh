#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# web_bench.sh [WEB_BUILD_DIR] -- the browser edition's figures: the site's size gzipped, the
# first picture's time after navigation, and how busy the page keeps the browser's main thread
# on the title and in a game, in Debian's chromium (headless). Run ./build.sh web and
# `npm ci` in tests/web first. Prints the figures; judges nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-$here/build-web}/site
total=0
for f in "$site"/*; do
  n=$(gzip -9c "$f" | wc -c)
  total=$((total + n))
  printf 'bench %-14s %8d bytes, %8d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" "$n"
done
echo "bench site gzipped: $total bytes"
node "$here/tests/web/web_test.mjs" --site "$site" --bench

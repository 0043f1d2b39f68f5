#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# spdx.sh -- the licence line at the head of every source file of the tree.
#
#   tools/spdx.sh [DIR]           adds "SPDX-License-Identifier: MIT" where it is missing (the
#                                 AppStream metadata's: CC0-1.0)
#   tools/spdx.sh --check [DIR]   lists the source files without it; status 1 when there are any
#
# DIR is the tree (default: the one this script is in). Its files are those git knows, or, in
# a tree without git, every file outside the build folders. The line is the file's first
# comment line, in the file's own comment form: "// ..." in C++ and JavaScript, "# ..." in
# CMake, shell, Python and awk, "<!-- ... -->" in HTML and XML, after a "#!" line (or the
# doctype, or the XML declaration), which must stay first. A file that has it is left alone,
# so running the script again changes nothing.
set -euo pipefail
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files
  else
    find . -type f ! -path './.git/*' ! -path './build/*' ! -path './build-*/*' ! -path '*/node_modules/*' | sed 's|^\./||' | sort
  fi
}

# The comment form of a file: slash, hash, markup, or nothing for a file that is no source.
kind() {
  case $1 in
    *.cpp|*.cc|*.c|*.h|*.hpp|*.js|*.mjs|*.cjs) echo slash ;;
    CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.cmake.in|*.sh|*.py|*.awk|.ci/run) echo hash ;;
    *.html|*.xml|*.svg) echo markup ;;
    *) if [ "$(head -c 2 "$1" | tr -d '\0')" = '#!' ]; then echo hash; fi ;;
  esac
}

# The line the licence goes after (0: before the first): a "#!" line, a doctype or an XML
# declaration stays first.
after() {
  local first
  first=$(head -n 1 "$1")
  case $2:$first in
    *:'#!'*|markup:'<?xml'*|markup:'<!DOCTYPE'*|markup:'<!doctype'*) echo 1 ;;
    *) echo 0 ;;
  esac
}

# The licence of a file: MIT, but the AppStream metadata's is CC0-1.0 (its metadata_license).
licence() {
  case $1 in
    *.metainfo.xml) echo CC0-1.0 ;;
    *) echo MIT ;;
  esac
}

line_for() {
  case $1 in
    slash) echo "// SPDX-License-Identifier: $2" ;;
    hash) echo "# SPDX-License-Identifier: $2" ;;
    markup) echo "<!-- SPDX-License-Identifier: $2 -->" ;;
  esac
}

missing=0
while IFS= read -r f; do
  [ -f "$f" ] && [ -s "$f" ] || continue
  k=$(kind "$f")
  [ -n "$k" ] || continue
  n=$(after "$f" "$k")
  l=$(licence "$f")
  [[ $(sed -n "$((n + 1))p" "$f") != *"SPDX-License-Identifier: $l"* ]] || continue
  if $check; then
    echo "spdx: $f has no SPDX-License-Identifier line"
    missing=$((missing + 1))
    continue
  fi
  line=$(line_for "$k" "$l")
  if [ "$n" -eq 0 ]; then sed -i "1i $line" "$f"; else sed -i "${n}a $line" "$f"; fi
done < <(files)
if $check && [ "$missing" -gt 0 ]; then
  echo "spdx: $missing source files lack the licence line (tools/spdx.sh adds it)" >&2
  exit 1
fi
exit 0

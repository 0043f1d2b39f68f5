#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the fixed LZSS corpus into the build folder and runs the codec benchmark on it.
#   bench/lzss_corpus.sh [BUILD_DIR] [benchmark flags...]
# BUILD_DIR defaults to ./build; the corpus generator is LZSS_CORPUS_GEN (default
# ../shared/bench/lzss-corpus.py from the project). The benchmark verifies every file against
# the reference encoder and by a round trip before it times anything, and fails if either check
# fails.
set -euo pipefail
build="${1:-build}"
shift || true
here=$(cd "$(dirname "$0")/.." && pwd)
gen="${LZSS_CORPUS_GEN:-$here/../shared/bench/lzss-corpus.py}"
bench="$build/bench/lzss_bench"
if [[ ! -x "$bench" ]]; then
  echo "lzss_corpus.sh: $bench not built (cmake --build $build --target lzss_bench)" >&2
  exit 1
fi
corpus="$build/lzss-corpus"
if [[ ! -f "$corpus/runs.bin" ]]; then
  python3 "$gen" "$corpus"
fi
LZSS_CORPUS="$corpus" exec "$bench" "$@"

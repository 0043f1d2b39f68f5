#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh -- runs every fuzz target of a fuzz build for a while; fails on the first crash,
# leak, timeout or sanitizer report.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
# BUILD_DIR is a configuration made with -DPENDULIX_FUZZ=ON (see README.md); SECONDS per
# target, 20 by default; TARGET names such as lzss or hiscore, all of them by default.
# Each target starts from the seeds the build made and from its corpus of earlier runs
# (BUILD_DIR/fuzz/corpus/TARGET, kept between runs); what it finds goes to
# BUILD_DIR/fuzz/artifacts/.
set -uo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)
secs=${2:-20}
shift $(( $# >= 2 ? 2 : $# ))
fuzz="$build/fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$fuzz"/fuzz_*; do [ -x "$t" ] && targets+=("${t##*/fuzz_}"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "run.sh: no fuzz targets in $fuzz" >&2; exit 2; }

# Every report ends the run with a failure: leaks, undefined behaviour, any ASan report.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$fuzz/artifacts"
failed=()
for t in "${targets[@]}"; do
  bin="$fuzz/fuzz_$t"
  [ -x "$bin" ] || { echo "run.sh: no target $bin" >&2; failed+=("$t"); continue; }
  corpus="$fuzz/corpus/$t"
  mkdir -p "$corpus"
  log="$fuzz/artifacts/$t.log"
  printf '== fuzz_%s, %s s ... ' "$t" "$secs"
  # -timeout: one input that takes this long is a hang; -rss_limit_mb: one that eats memory.
  if "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$fuzz/artifacts/$t-" "$corpus" "$fuzz/seeds/$t" >"$log" 2>&1; then
    echo "ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "FAILED"
    grep -E 'ERROR|SUMMARY|fuzz_run|runtime error|Test unit written' "$log" | head -20
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run.sh: fuzz targets failed: ${failed[*]} (logs and inputs in $fuzz/artifacts/)" >&2
  exit 1
fi
echo "== every fuzz target ran ${secs} s without a finding"

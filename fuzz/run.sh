#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for SECONDS, all at once, one core (and one thread) each.
#
#   fuzz/run.sh SECONDS [TARGET...]    (targets: fuzz_tlp_file fuzz_planar_augmentation
#                                       fuzz_layout_run; all three when none is given)
#
# Each target starts from its seed corpus fuzz/corpus/TARGET and the inputs of its earlier
# findings, fuzz/regressions/TARGET (all read at the start, so a finding that comes back shows at
# once), and keeps what it finds in build-fuzz/fuzz-runs/TARGET: the grown corpus in corpus/,
# every failing input in findings/, the log in log.txt. A finding does not stop the run (fork mode
# ignores crashes, timeouts and running out of memory, and goes on). At the end one line per
# target gives the executions and the number of findings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_tlp_file fuzz_planar_augmentation fuzz_layout_run)

dir="${TALVEX_FUZZ_BUILD_DIR:-$TALVEX_ROOT/build-fuzz}"
CC=clang CXX=clang++ talvex_configure "$dir" -DTALVEX_FUZZ=ON >/dev/null
cmake --build "$dir" -j 6 --target "${targets[@]}"

runs="$dir/fuzz-runs"
for target in "${targets[@]}"; do
  work="$runs/$target"
  mkdir -p "$work/corpus" "$work/findings"
  (
    cd "$work"
    # The engine's passes may run on several threads: one each keeps every target on one core.
    OMP_THREAD_LIMIT=1 ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
      LSAN_OPTIONS="suppressions=$TALVEX_ROOT/fuzz/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      "$dir/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=4096 \
      -artifact_prefix="$work/findings/" "$work/corpus" "$TALVEX_ROOT/fuzz/corpus/$target" \
      $(ls -d "$TALVEX_ROOT/fuzz/regressions/$target" 2>/dev/null) \
      >"$work/log.txt" 2>&1
  ) &
done
wait

for target in "${targets[@]}"; do
  work="$runs/$target"
  # Fork mode reports "#<executions>: cov: ... crash: <n> ..." as it goes; the last one counts.
  executions="$(grep -o '^#[0-9]*' "$work/log.txt" | tail -1 | tr -d '#')"
  findings="$(find "$work/findings" -type f | wc -l)"
  echo "$target: ${executions:-0} executions, $findings findings (in $work/findings)"
done

#!/usr/bin/env bash
# Runs every benchmark case in a process of its own, so that each case's peak_rss_MiB counter
# (the process's peak resident memory) tells about that case alone.
#
#   bench/run.sh [BUILD_DIR] [REGEX]
#
# BUILD_DIR defaults to ./build; REGEX (an extended regular expression, default: all) picks the
# cases by name, e.g. 'iteration/.*/100000' or '^(rebuild|nearby_nodes)/grid/'. Extra arguments
# for the benchmark program go in BENCH_ARGS, e.g. BENCH_ARGS='--benchmark_min_time=2', or
# BENCH_ARGS='--threads=1' for the thread count of the cases that do not name their own (default:
# all hardware threads). Times are given on the wall clock and in processor time, which adds up
# the threads.
set -euo pipefail

build_dir=${1:-build}
pattern=${2:-.}
program="$build_dir/bench/talvex_bench"
if [[ ! -x $program ]]; then
  echo "no benchmark program at $program: build the project first" >&2
  exit 1
fi

cases=$("$program" --benchmark_list_tests=true | grep -E -- "$pattern" || true)
if [[ -z $cases ]]; then
  echo "no benchmark case matches '$pattern'" >&2
  exit 1
fi

printf '%-44s %14s %14s %10s %s\n' case "time (wall)" "time (cpu)" iterations counters
for name in $cases; do
  # Anchored and with its special characters escaped, the name selects exactly its own case.
  filter="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  # shellcheck disable=SC2086
  "$program" --benchmark_filter="$filter" --benchmark_format=csv ${BENCH_ARGS:-} 2>/dev/null |
    awk -F, -v name="$name" '
      NR == 1 { for (i = 1; i <= NF; ++i) { column[i] = $i; gsub(/"/, "", column[i]) } next }
      {
        counters = ""
        for (i = 11; i <= NF; ++i) if ($i != "") counters = counters " " column[i] "=" $i
        printf "%-44s %11.4g %-2s %11.4g %-2s %10s%s\n", name, $3, $5, $4, $5, $2, counters
      }'
done

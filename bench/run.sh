#!/usr/bin/env bash
# Builds the release programs and the benchmarks, then prints the whole-run figures and the
# growth of the rewrite with the line's length.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset release >/dev/null
cmake --build --preset release --target cidfilter cidfilter_floor whole_run_bench rewrite_bench >/dev/null
build/release/bench/whole_run_bench "${1:-400}"
build/release/bench/rewrite_bench --benchmark_min_time=0.05 \
  --benchmark_filter='Rewrite_|ReplaceAll|FindText|TrimLeading|UpperText'

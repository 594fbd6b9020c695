#!/usr/bin/env bash
# Builds the release programs and the benchmarks in a build folder of their own (the first
# argument, build/bench by default), then prints the whole-run figures beside the floor and the
# cost of the primitives and the rewrite over growing lines. The second argument is the number of
# rounds of each whole-run comparison. Needs no root; strace, when installed, counts system calls
# and passes over the large folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build/bench}
rounds=${2:-400}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCIDFILTER_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target cidfilter cidfilter_floor whole_run_bench rewrite_bench >/dev/null
"$build/whole_run_bench" "$rounds"
echo
echo "the primitives and the rewrite over growing lines (bytes_per_second: characters a second)"
"$build/rewrite_bench" --benchmark_min_time=0.05

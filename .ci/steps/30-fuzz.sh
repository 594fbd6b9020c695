#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets with clang and runs each on a copy of its seed corpus for a
# bounded time. Any finding fails the step; its input is kept under the build folder's findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing clang-14 libclang-rt-14-dev

build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCIDFILTER_FUZZ=ON -DCIDFILTER_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets >/dev/null

seconds=45
# Lines and files a little past the longest text, so that its limits are reached.
declare -A max_len=([caller_line_rewrite]=16400 [read_line]=16500 [environment]=4096
  [name_pattern]=4096)
targets=(caller_line_rewrite read_line environment name_pattern)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

# The targets run side by side; each is reported when it is done.
declare -A pid
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  "$build/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$work/$target" \
    >"$work/$target.log" 2>&1 &
  pid[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pid[$target]}"; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "fuzz_$target: $executions executions in ${seconds} s, no finding"
  else
    echo "fuzz_$target: FINDING"
    grep -v '^INFO:\|^#' "$work/$target.log" | tail -40
    failed=1
  fi
done
exit "$failed"

#!/usr/bin/env bash
# The tree is formatted by its .clang-format, and the product's code is clean under the checks
# of .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing clang-format clang-tidy

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${sources[@]}"
echo "formatting: ${#sources[@]} files as .clang-format says"

build=build/tidy
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCIDFILTER_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The product's own sources, as the build compiles them for this system.
mapfile -t product < <(git ls-files 'support/*.cpp' 'filter/*.cpp' 'explain/*.cpp' |
  grep -v -e '_test\.cpp$' -e '/testing/' -e '_windows\.cpp$')
# Its count of the warnings it left unshown, those of system headers, is noise.
printf '%s\n' "${product[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" 2>&1 |
  { grep -v ' warnings\? generated\.$' || true; }
echo "clang-tidy: ${#product[@]} product files clean"

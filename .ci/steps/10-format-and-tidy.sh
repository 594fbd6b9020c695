#!/usr/bin/env bash
# The tree is formatted by its .clang-format, and the code, the tests with it, is clean under the
# checks of .clang-tidy: the Linux sources as the Linux build compiles them, the Windows sources as
# the mingw-w64 build does.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/install-missing.sh
install_missing clang-format clang-tidy libgtest-dev g++-mingw-w64-x86-64 googletest

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${sources[@]}"
echo "formatting: ${#sources[@]} files as .clang-format says"

# Runs clang-tidy over the named files with the compile commands of the build folder $1 and the
# further arguments after --. Its count of the warnings it left unshown, those of system headers,
# is noise.
tidy() {
  local build=$1
  shift
  local files=() arguments=()
  while (($#)) && [[ $1 != -- ]]; do files+=("$1") && shift; done
  (($#)) && shift && arguments=("$@")
  printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 2 clang-tidy --quiet -p "$build" "${arguments[@]}" 2>&1 |
    { grep -v ' warnings\? generated\.$' || true; }
}

# Only the compile commands are needed: the include roots are made when the build is configured.
cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  >/dev/null
mapfile -t linux < <(git ls-files 'runtime/*.cpp' 'platform/*.cpp' 'testing/*.cpp' 'filter/*.cpp' \
  'explain/*.cpp' | grep -v -e '^platform/windows/' -e '^platform/dos/' -e '_windows\.cpp$' \
  -e '_windows_test\.cpp$')
tidy build/tidy "${linux[@]}"

cmake --preset windows -B build/tidy-windows -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# clang takes the target's C++ library from the compiler of the build, then its C library (in this
# order, which the C++ library's #include_next needs), and keeps its own builtin headers in place
# of GCC's.
compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' build/tidy-windows/compile_commands.json |
  head -n 1)
mapfile -t includes < <("$compiler" -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list\./p' | sed '1d;$d;s/^ *//' |
  grep -v -e '/include$' -e '/include-fixed$')
windows_arguments=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
for folder in "${includes[@]}" /usr/x86_64-w64-mingw32/include; do
  windows_arguments+=(--extra-arg=-isystem"$folder")
done
mapfile -t windows < <(git ls-files 'platform/windows/*.cpp' '*_windows.cpp' '*_windows_test.cpp')
tidy build/tidy-windows "${windows[@]}" -- "${windows_arguments[@]}"

echo "clang-tidy: ${#linux[@]} Linux and ${#windows[@]} Windows files clean, tests included"

#!/usr/bin/env bash
# Builds the release programs and the benchmarks in a build folder of their own (the first
# argument, build/bench by default), then prints the whole-run figures beside the floor and the
# cost of the primitives and the rewrite over growing lines. The second argument is the number of
# rounds of each whole-run comparison. Every whole-run table shows three media side by side: the
# disk of the build folder, a tmpfs, and an ext4 image with a journal on a loop device, which the
# bench makes and removes; a medium that cannot be mounted (without root, say) is left out with a
# note. strace, when installed, counts system calls and passes over the large folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build/bench}
rounds=${2:-400}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCIDFILTER_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target cidfilter cidfilter_floor whole_run_bench rewrite_bench >/dev/null

media=$(cd "$build" && pwd)/bench-media
mkdir -p "$media/disk" "$media/tmpfs" "$media/journaled"
unmount() {
  for folder in "$media/tmpfs" "$media/journaled"; do
    if mountpoint -q "$folder"; then umount "$folder"; fi
  done
  rm -rf "$media"
}
trap unmount EXIT

tmpfs="tmpfs=$media/tmpfs"
mount -t tmpfs -o size=512m tmpfs "$media/tmpfs" 2>/dev/null || tmpfs="tmpfs=!a tmpfs cannot be mounted here"
# The image lies on the build folder's disk and is mounted without discard; it has inodes enough
# for the large folder. mkfs leaves the image's blocks as they are (nodiscard), which is faster.
journaled="ext4+journal=$media/journaled"
if ! { truncate -s 1G "$media/ext4.img" &&
  mkfs.ext4 -q -F -N 200000 -E nodiscard "$media/ext4.img" 2>/dev/null &&
  mount -o loop "$media/ext4.img" "$media/journaled" 2>/dev/null; }; then
  journaled="ext4+journal=!an ext4 image cannot be made or mounted on a loop device here"
fi

echo "media:"
for folder in "$media/disk" "$media/tmpfs" "$media/journaled"; do
  if [ "$folder" = "$media/disk" ] || mountpoint -q "$folder"; then
    echo "  $(basename "$folder"): $(findmnt -no FSTYPE,OPTIONS -T "$folder")" \
      "$(device=$(basename "$(findmnt -no SOURCE -T "$folder")")
      # The kernel lists each ext4 file system, and each journal it keeps.
      if compgen -G "/proc/fs/jbd2/$device-*" >/dev/null; then
        echo "(with a journal)"
      elif [ -d "/sys/fs/ext4/$device" ]; then
        echo "(no journal)"
      fi)"
  fi
done
echo
"$build/whole_run_bench" "$rounds" "working disk=$media/disk" "$tmpfs" "$journaled"
echo
echo "the primitives and the rewrite over growing lines (bytes_per_second: characters a second)"
"$build/rewrite_bench" --benchmark_min_time=0.05

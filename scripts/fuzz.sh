#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer (clang, AddressSanitizer and UBSan;
# the libraries instrumented for coverage too) in build-fuzz and runs one.
# Usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
#        scripts/fuzz.sh --list
# The corpus grows in build-fuzz/corpus/<target> (started from the target's
# seeds and one large valid input, made at run time by scripts/fuzz-seed.py
# into build-fuzz/large/<target>); inputs that crash, hang or take too much
# memory land in build-fuzz/artifacts/<target>/. A finding is kept as a seed
# of the target once it is mended.
# Limits: 1 GB of memory a process and for one allocation (-rss_limit_mb,
# XELO_FUZZ_RSS_MB; AddressSanitizer's quarantine kept to 64 MB of it and
# no allocation stacks recorded), 10 s
# an input (-timeout, XELO_FUZZ_TIMEOUT), inputs as large as
# scripts/fuzz-seed.py gives the target (-max_len: some MB for the readers);
# options given after the seconds come later and win.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${XELO_FUZZ_DIR:-$root/build-fuzz}
jobs=${XELO_JOBS:-4}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (Debian packages clang and libclang-rt-dev)" >&2
  exit 2
fi
# The Qt programs' readers are fuzzed too: their libraries are built here
# with clang like the rest (no display is needed, none is opened).
if [ ! -f "$dir/build.ninja" ] || ! grep -q '^XELO_BUILD_GUI:BOOL=ON' "$dir/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DXELO_FUZZ=ON -DXELO_SANITIZE=ON -DXELO_BUILD_GUI=ON \
    -DXELO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ "${1:-}" = "--list" ]; then
  for f in "$dir"/fuzz/*.seeds; do basename "$f" .seeds; done
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options...] | --list" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
seedtool="$root/scripts/fuzz-seed.py"
maxlen=$(python3 "$seedtool" max-len "$target") # refuses a target without limits
read -r -a tools <<<"$(python3 "$seedtool" tools "$target")" # what makes its large seed
# several targets may run at once: one build at a time
flock "$dir/.build.lock" cmake --build "$dir" -j "$jobs" --target "$target" "${tools[@]}"
large="$dir/large/$target"
flock "$dir/.build.lock" python3 "$seedtool" make "$target" "$large" "$dir"
seeds=$(cat "$dir/fuzz/$target.seeds")
corpus="$dir/corpus/$target"
artifacts="$dir/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
cd "$artifacts"
# The memory limit measures the target, not the sanitizer: a quarantine of
# 64 MB (not 256), and no allocation stacks kept (their record grew with
# the run through the Qt libraries, past 1 GB in ten minutes for the plot
# hand-off, whose inputs need 114 MB without the sanitizer). A finding is run again
# directly (build-fuzz/tests/bin/<target> <finding>) with
# ASAN_OPTIONS=malloc_context_size=30 for the stacks of its memory.
exec env ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=64:malloc_context_size=0:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$dir/tests/bin/$target" -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  -rss_limit_mb="${XELO_FUZZ_RSS_MB:-1024}" -timeout="${XELO_FUZZ_TIMEOUT:-10}" -max_len="$maxlen" "$@" \
  "$corpus" "$seeds" "$large"

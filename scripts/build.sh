#!/usr/bin/env bash
# Configures and builds the suite. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# Without a CMAKE_BUILD_TYPE among the arguments the build is optimised (Release: -O3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
jobs=${XELO_JOBS:-$(nproc 2>/dev/null || echo 4)}
args=("$@")
case " $* " in
  *CMAKE_BUILD_TYPE=*) ;;
  *) args=(-DCMAKE_BUILD_TYPE=Release "${args[@]}") ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}"
cmake --build "$dir" -j "$jobs"

#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the whole test suite,
# once in the normal build and once under AddressSanitizer/UBSan.
# XELO_SKIP_ASAN=1 skips the sanitizer pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${XELO_JOBS:-$(nproc 2>/dev/null || echo 4)}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/check-no-exit.sh"
# The ROOT-file oracle tests read our files back with jsroot (npm). Here it is
# installed and required: a missing jsroot fails them (run on their own,
# without XELO_REQUIRE_JSROOT, they are skipped, visibly).
bash "$root/tests/rootio/install-jsroot.sh" || echo "test: jsroot not installed, its oracle tests will fail"
export XELO_REQUIRE_JSROOT=1

bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/check-function-size.sh" "$root/build"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --label-exclude bench

if [ "${XELO_SKIP_ASAN:-0}" != "1" ]; then
  bash "$root/scripts/build.sh" "$root/build-asan" -DXELO_SANITIZE=ON -DXELO_BUILD_GUI=OFF -DXELO_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --label-exclude bench
fi

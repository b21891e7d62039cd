#!/usr/bin/env bash
# Fails when library code ends the process: a call of exit, _exit, _Exit,
# quick_exit, abort, std::terminate or qFatal, a raise of a signal or a kill
# of its own process in a source or header under src/ that is not a
# program's main file (the file that defines main). The code is read with
# its comments removed and its string literals emptied, across lines.
# Tests, fuzz targets and benchmarks live outside src/ and may end their
# own (child) processes. Usage: scripts/check-no-exit.sh [folder]
# (default: the repository's src/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath -m "${1:-$root/src}")
cd "$root"
case "$tree" in "$root"/*) tree=${tree#"$root"/} ;; esac
exec python3 scripts/treecheck.py no-exit "$tree"

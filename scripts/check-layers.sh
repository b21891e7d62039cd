#!/usr/bin/env bash
# Fails when the tree leaves its layers (docs/architecture.md): each folder
# of src/ uses only the layers below it, by its includes and by the
# libraries and folders its CMakeLists.txt names:
#   platform < formats < core (src/include, src/classes) < plug-ins
#   < libraries of several programs (src/libs) < programs;
# platform layers use each other, no program, library, plug-in or format
# library uses a sibling of its own layer. It also fails when a program
# (add_executable under src/) lives anywhere but in src/programs/<program>/,
# or a main() outside a program folder (the platform layers' developer
# tools in src/platform/<layer>/tools excepted, their executables going to
# the tools folder of the build), or when src/external exists again.
# Comments are removed before the code is read.
# Usage: scripts/check-layers.sh [source-root]   (default: this repository)
set -uo pipefail
exec python3 "$(dirname "$0")/treecheck.py" layers "${1:-$(cd "$(dirname "$0")/.." && pwd)}"

#!/usr/bin/env bash
# Installs jsroot from npm into tests/rootio/jsroot/node_modules, which turns
# on the rootio oracle test (files we write, read back by jsroot). Reading
# needs no native module, so package install scripts are not run (no
# compiler or -dev packages needed). Idempotent.
set -euo pipefail
cd "$(dirname "$0")/jsroot"
if ! command -v npm >/dev/null 2>&1; then
  echo "install-jsroot: npm not found; the oracle test will be skipped" >&2
  exit 1
fi
if [ -f node_modules/jsroot/package.json ]; then
  echo "install-jsroot: jsroot present"
  exit 0
fi
npm install --no-audit --no-fund --ignore-scripts --loglevel=error
echo "install-jsroot: jsroot $(node -p "require('./node_modules/jsroot/package.json').version")"

#!/usr/bin/env bash
# Regenerates tests/data/rootio/expected/*.json: what jsroot reads from each
# sample file (keys of every directory, objects in xelo_rootdump's JSON form).
# Needs node and jsroot (tests/rootio/install-jsroot.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../../data/rootio"
mkdir -p "$data/expected"
for f in "$data"/samples/*.root; do
  name="$(basename "$f" .root)"
  (cd "$here" && node summary.mjs "$f") > "$data/expected/$name.json"
  echo "$name: $(wc -c < "$data/expected/$name.json") bytes"
done

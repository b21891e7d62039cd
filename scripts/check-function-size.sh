#!/usr/bin/env bash
# Fails when a function in src/ or tests/ is longer than 200 lines, as
# clang-tidy's readability-function-size counts them (from the line of the
# opening brace to that of the closing one), over the compile
# commands of a configured build. Reports each one with file, line,
# function and length.
# Usage: scripts/check-function-size.sh [build-dir [tree]]
# (default: build, and the repository as the tree holding src/ and tests/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
root=$(cd "${2:-$root}" && pwd)
limit=200
jobs=${XELO_JOBS:-$(nproc 2>/dev/null || echo 4)}

tidy=""
for t in clang-tidy clang-tidy-14; do
  if command -v "$t" >/dev/null; then
    tidy=$t
    break
  fi
done
if [ -z "$tidy" ]; then
  echo "check-function-size: clang-tidy is not installed (scripts/install-deps.sh installs it)"
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-function-size: no compile_commands.json in $build (configure the build first)"
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The translation units of src/ and tests/ (generated ones in the build are
# left out; the headers of src/ and tests/ are checked through them).
python3 - "$build/compile_commands.json" "$root" >"$work/files" <<'EOF'
import json, os, sys
root = os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] in ("src", "tests") and path not in seen:
        seen.add(path)
        print(path)
EOF
count=$(wc -l <"$work/files")
if [ "$count" -eq 0 ]; then
  echo "check-function-size: no source of src/ or tests/ in $build/compile_commands.json"
  exit 2
fi

root_re=$(printf '%s' "$root" | sed 's/[][\\.*^$()+?{}|]/\\&/g')
config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}"
status=0
tr '\n' '\0' <"$work/files" |
  xargs -0 -P "$jobs" -n 4 "$tidy" -p "$build" --quiet -checks='-*,readability-function-size' \
    -config="$config" -header-filter="^$root_re/(src|tests)/.*" \
    --extra-arg=-Wno-unknown-warning-option >"$work/out" 2>"$work/err" || status=$?

# "file:line:col: warning: function 'f' exceeds ..." and then
# "file:line:col: note: N lines including whitespace and comments ...".
awk '
  / warning: function .* exceeds recommended size\/complexity thresholds/ {
    where = $1; sub(/:[0-9]+:$/, "", where)
    name = $0; sub(/^.* warning: function /, "", name); sub(/ exceeds recommended.*$/, "", name)
    next
  }
  where != "" && / note: [0-9]+ lines including whitespace and comments/ {
    n = $0; sub(/^.* note: /, "", n); sub(/ lines.*$/, "", n)
    print where ": function " name ": " n " lines"
    where = ""
  }
' "$work/out" | sed "s|^$root/||" | sort -u >"$work/long"

failed=0
# every warning of the check must have been read (another clang-tidy may
# word its report otherwise)
reported=$(grep -c 'warning: .*\[readability-function-size\]' "$work/out" || true)
if [ "$reported" -gt 0 ] && [ ! -s "$work/long" ]; then
  echo "check-function-size: cannot read clang-tidy's report:"
  grep -h 'readability-function-size' "$work/out" | head -5
  failed=1
fi
if [ "$status" -ne 0 ]; then
  echo "check-function-size: clang-tidy could not read every file:"
  grep -hE 'error:' "$work/out" "$work/err" | sed "s|$root/||" | sort -u | head -40 || true
  failed=1
fi
if [ -s "$work/long" ]; then
  echo "check-function-size: functions over $limit lines (split them into named steps):"
  sed 's/^/  /' "$work/long"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "check-function-size: $count files, no function over $limit lines"

#!/usr/bin/env bash
# Fails when library code ends the process: a call of exit, _exit, _Exit,
# quick_exit, abort, std::terminate or qFatal in a source or header under
# src/ that is not a program's main file (the file that defines main).
# Tests, fuzz targets and benchmarks live outside src/ and may end their
# own (child) processes. Usage: scripts/check-no-exit.sh [folder]
# (default: the repository's src/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tree=${1:-src}

# Allowed places, "file:text of the line" (fixed strings), each with its
# reason. None today.
allowed=(
)

pattern='(^|[^.>:[:alnum:]_])(::)?(exit|_exit|_Exit|quick_exit|abort|qFatal)[[:space:]]*\(|std::(exit|_Exit|quick_exit|abort|terminate)\b'

mapfile -t files < <(find "$tree" -type f \( -name '*.cpp' -o -name '*.cxx' -o -name '*.cc' -o -name '*.c' -o \
  -name '*.h' -o -name '*.hpp' \) | sort)
bad=()
checked=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  # a program's main file
  if grep -Eq '^[[:space:]]*int[[:space:]]+main[[:space:]]*\(' "$f"; then
    continue
  fi
  checked=$((checked + 1))
  # line comments and lines inside block comments are no calls
  while IFS= read -r hit; do
    code=${hit#*:}
    code=${code%%//*}
    if [[ "$code" =~ ^[[:space:]]*(\*|/\*) ]]; then
      continue
    fi
    echo "$code" | grep -Eq "$pattern" || continue
    ok=0
    for a in "${allowed[@]}"; do
      if [ "${a%%:*}" = "$f" ] && [[ "$code" == *"${a#*:}"* ]]; then
        ok=1
      fi
    done
    [ "$ok" -eq 1 ] || bad+=("$f:${hit%%:*}: $(echo "$code" | sed 's/^[[:space:]]*//')")
  done < <(grep -nE "$pattern" "$f" || true)
done

if [ ${#files[@]} -eq 0 ]; then
  echo "check-no-exit: no source in $tree"
  exit 2
fi
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-no-exit: library code ends the process (return an error to the caller instead):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-no-exit: $checked library files, none ends the process"

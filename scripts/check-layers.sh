#!/usr/bin/env bash
# Fails when the tree leaves its layers:
# - a file under src/platform includes a header of the core (src/include,
#   src/classes) or a platform CMakeLists.txt links a core target;
# - a program (add_executable under src/) lives anywhere but in
#   src/programs/<program>/, or a main() outside a program folder (the
#   platform layers' developer tools in src/platform/<layer>/tools excepted,
#   their executables going to the tools folder of the build);
# - src/external exists again.
# Usage: scripts/check-layers.sh [source-root]   (default: this repository)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
bad=()

# the core's headers, by the names their includes use
declare -A core=()
if [ -d src/include ]; then
  while IFS= read -r h; do core["${h#src/include/}"]=1; done < <(find src/include -type f -name '*.h')
fi
if [ -d src/classes ]; then
  while IFS= read -r h; do
    rel=${h#src/classes/}
    core["${rel#*/}"]=1 # private headers are included by name from their group
  done < <(find src/classes -type f -name '*.h')
fi

if [ -d src/platform ]; then
  while IFS= read -r -d '' f; do
    while IFS= read -r name; do
      hit=
      if [ -n "${core[$name]:-}" ]; then
        hit=1
      elif [[ $name == *..* ]]; then
        target=$(realpath -m "$(dirname "$f")/$name")
        case "$target" in "$PWD/src/include/"* | "$PWD/src/classes/"*) hit=1 ;; esac
      fi
      [ -n "$hit" ] && bad+=("$f: includes the core header $name")
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/p' "$f")
  done < <(find src/platform -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.c' \) -print0)
  while IFS= read -r -d '' f; do
    if grep -nE '(^|[^A-Za-z0-9_])(PXelo|basker|quarry|quarry_plugin)([^A-Za-z0-9_]|$)|src/(include|classes)' "$f" |
      grep -v '^[0-9]*:[[:space:]]*#' >/dev/null; then
      bad+=("$f: links or names the core")
    fi
  done < <(find src/platform -name CMakeLists.txt -print0)
fi

# every add_executable of src/ in src/programs/<its name>/, or a layer's tool
while IFS= read -r -d '' f; do
  while IFS= read -r target; do
    dir=$(dirname "$f")
    if [ "$dir" = "src/programs/$target" ]; then
      continue
    fi
    if [[ $dir == src/platform/* ]] &&
      grep -qE "set_target_properties\($target PROPERTIES RUNTIME_OUTPUT_DIRECTORY \\\$\{XELO_TOOL_BIN_DIR\}\)" "$f"; then
      continue
    fi
    bad+=("$f: the program $target is not in src/programs/$target/")
  done < <(sed -nE 's/^[[:space:]]*add_executable\([[:space:]]*([A-Za-z0-9_.+-]+).*/\1/p' "$f")
done < <(find src -name CMakeLists.txt -print0 2>/dev/null)

while IFS= read -r f; do
  case "$f" in
    src/programs/*/*) [[ ${f#src/programs/} == */*/* ]] || continue ;;
    src/platform/*/tools/*) continue ;;
  esac
  bad+=("$f: a main() outside a program folder")
done < <(grep -rlE --include='*.cpp' --include='*.cxx' --include='*.cc' '^[[:space:]]*int[[:space:]]+main[[:space:]]*\(' src 2>/dev/null)

[ -e src/external ] && bad+=("src/external: the format libraries live in src/formats, the plug-ins in src/plugins")

if [ ${#bad[@]} -ne 0 ]; then
  echo "check-layers: the tree leaves its layers:"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-layers: the platform layers include no core header; every program in src/programs/<program>"

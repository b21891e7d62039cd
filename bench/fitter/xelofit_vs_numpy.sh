#!/usr/bin/env bash
# xelofit against its numpy + iminuit peer (numpy_peer.py) on the same
# synthetic single-histogram data: MIGRAD then HESSE, 4 x 16000 and
# 16 x 32000 bins, on one core and on all cores. Prints the wall times
# side by side, the ratio and whether both find the same minimum (1e-9
# relative: xelofit's report gives its minimum to 4 decimals). The
# machine's load is printed with the figures: compare the ratios of one
# run.
# usage: xelofit_vs_numpy.sh <xelofit> <xelo_make_example>
set -euo pipefail
xelofit=$1
gen=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! /usr/bin/python3 -c "import iminuit, numpy" 2>/dev/null; then
  echo "xelofit_vs_numpy: python3-iminuit is not installed, the comparison is skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
res=0.78125 # the generator's time resolution (ns)
status=0
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%-12s %-8s %12s %12s %8s %s\n" "data" "threads" "xelofit (s)" "numpy (s)" "ratio" "minimum"
for spec in "4 16000" "16 32000"; do
  set -- $spec
  histos=$1
  bins=$2
  dir="$work/h${histos}_b${bins}"
  mkdir -p "$dir"
  "$gen" "$dir" tf --format root-npp --histos "$histos" --bins "$bins" --commands $'MIGRAD\nHESSE\nSAVE\n' > /dev/null
  cp "$dir/tf.yfl" "$dir/start.yfl"
  (cd "$dir" && "$xelofit" start.yfl -c --dump ascii > /dev/null)
  dumps=()
  for ((k = 0; k < histos; ++k)); do dumps+=("$dir/start_$k.dat"); done
  for threads in 1 all; do
    cp "$dir/start.yfl" "$dir/tf.yfl"
    args=()
    [ "$threads" = 1 ] && args=(-u 1)
    t0=$(date +%s.%N)
    (cd "$dir" && "$xelofit" tf.yfl "${args[@]}" > "$dir/xelofit.log")
    t1=$(date +%s.%N)
    xs=$(echo "$t1 - $t0" | bc -l)
    if [ "$threads" = 1 ]; then
      peer=$(OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 "$here/numpy_peer.py" "$dir/start.yfl" "$res" \
        "$dir/tf.yfl" "${dumps[@]}")
    else
      peer=$(/usr/bin/python3 "$here/numpy_peer.py" "$dir/start.yfl" "$res" "$dir/tf.yfl" "${dumps[@]}")
    fi
    # xelofit's minimum as its report writes it (4 decimals)
    xchisq=$(sed -n 's/^ chisq   = \([0-9.]*\),.*/\1/p' "$dir/MINUIT2.OUTPUT")
    line=$(/usr/bin/python3 - "$xs" "$peer" "$xchisq" <<'PY'
import json, sys
xs = float(sys.argv[1])
p = json.loads(sys.argv[2])
rel = abs(float(sys.argv[3]) - p["chisq"]) / p["chisq"]
same = "same (%.1e)" % rel if rel <= 1e-9 else "DIFFERS (%.1e)" % rel
print("%.3f %.3f %.2f %s %d" % (xs, p["seconds"], p["seconds"] / xs, same, 0 if rel <= 1e-9 and p["valid"] else 1))
PY
)
    set -- $line
    printf "%-12s %-8s %12s %12s %8s %s %s\n" "${histos}x${bins}" "$threads" "$1" "$2" "$3" "$4" "$5"
    [ "${6}" = 0 ] || status=1
  done
done
exit $status

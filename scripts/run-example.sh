#!/usr/bin/env bash
# The main job on a bundled example: installs what is missing, builds the
# suite, generates a synthetic transverse-field run (4 detectors of 16000
# bins, 100 G, a prompt peak at t0, KXN-BIN file and its fit description,
# always the same data) and fits it with xelofit, then draws the fit with
# xeloview. Prints where the results are.
# Usage: scripts/run-example.sh [output-dir]   (default ./build/example-output)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/example-output}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release # an optimised build

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/tf_100G.* "$out"/MINUIT2.* "$out"/tf_100G-mn2.* "$out"/tf_100G_*.dat
rm -f "$out"/tf_100G_*.png
"$root/build/tests/bin/xelo_make_example" "$out" tf_100G --histos 4 --bins 16000 --prompt 4000 \
  --commands $'MIGRAD\nHESSE\nMINOS\nSAVE\n' > /dev/null

cd "$out"
"$root/build/bin/xelofit" tf_100G.yfl --keep-mn2-output --dump ascii | tee xelofit.log
# the fitted run as a picture (no display needed)
if [ -x "$root/build/bin/xeloview" ]; then
  QT_QPA_PLATFORM=offscreen "$root/build/bin/xeloview" tf_100G.yfl --png > xeloview.log 2>&1
fi

cat <<MSG

Results of the example fit (in $out):
  tf_100G.yfl          the fit description with the fitted values, errors, MINOS errors and STATISTIC block
  tf_100G.ybak         the fit description as it was before the fit
  tf_100G-mn2.output   the minimiser's report (also MINUIT2.OUTPUT)
  tf_100G-mn2.root     the correlation matrix as a ROOT file (also MINUIT2.root)
  tf_100G_<k>.dat      data and theory of each run (ASCII dump)
  tf_100G_0.png        the first PLOT block: data, fitted theory, parameters (xeloview)
  xelofit.log          the program's output
MSG

#!/usr/bin/env bash
# The main job on a bundled example: installs what is missing, builds the
# suite, generates a synthetic transverse-field run (4 detectors of 16000
# bins, 100 G, a prompt peak at t0, KXN-BIN file and its fit description,
# always the same data) and fits it with xelofit, then draws the fit with
# xeloview. Beside it go the files the README's examples use: the run as a
# XeloRoot file (convall), a copy of the real KXN-BIN run 3526 of
# tests/data/kxn, and in scan/ a temperature scan for yfl2data (the fit
# description of run 2046 and the data files of runs 2046 to 2050).
# Prints where the results are.
# Usage: scripts/run-example.sh [output-dir]   (default ./build/example-output)
# With XELO_EXAMPLE_BIN set to the programs folder of a build, nothing is
# installed or built and those programs are used; XELO_EXAMPLE_GENERATOR
# names the example generator (default tests/bin/xelo_make_example beside
# that folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/example-output}
bin=${XELO_EXAMPLE_BIN:-}

if [ -z "$bin" ]; then
  bash "$root/scripts/install-deps.sh"
  bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release # an optimised build
  bin=$root/build/bin
fi
bin=$(cd "$bin" && pwd)
gen=${XELO_EXAMPLE_GENERATOR:-$(dirname "$bin")/tests/bin/xelo_make_example}

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/tf_100G.* "$out"/MINUIT2.* "$out"/tf_100G-mn2.* "$out"/tf_100G_*.dat
rm -f "$out"/tf_100G_*.png
"$gen" "$out" tf_100G --histos 4 --bins 16000 --prompt 4000 \
  --commands $'MIGRAD\nHESSE\nMINOS\nSAVE\n' > /dev/null

cd "$out"
"$bin/xelofit" tf_100G.yfl --keep-mn2-output --dump ascii | tee xelofit.log
# the fitted run as a picture (no display needed)
if [ -x "$bin/xeloview" ]; then
  QT_QPA_PLATFORM=offscreen "$bin/xeloview" tf_100G.yfl --png > xeloview.log 2>&1
fi

# the files of the README's examples
"$bin/convall" -f tf_100G.bin -c kxn-bin xeloroot -p . > convall.log
cp "$root/tests/data/kxn/run_3526.bin" .
# five runs of 4 x 8000 bins, 5 K to 25 K, the Gaussian rate falling from
# 0.9 to 0.1 /us; run 2046 with its fit description, the template
mkdir -p scan
rm -f scan/20[0-9][0-9]_tf.* scan/out.db scan/MINUIT2.*
for k in 0 1 2 3 4; do
  "$gen" scan "$((2046 + k))_tf" --histos 4 --bins 8000 --seed "$((4711 + k))" --temp "$((5 + 5 * k))" \
    --sigma "0.$((9 - 2 * k))" --commands $'MIGRAD\nHESSE\nSAVE\n' > /dev/null
done
rm -f scan/204[7-9]_tf.yfl scan/2050_tf.yfl

cat <<MSG

Results of the example fit (in $out):
  tf_100G.yfl          the fit description with the fitted values, errors, MINOS errors and STATISTIC block
  tf_100G.ybak         the fit description as it was before the fit
  tf_100G-mn2.output   the minimiser's report (also MINUIT2.OUTPUT)
  tf_100G-mn2.root     the correlation matrix as a ROOT file (also MINUIT2.root)
  tf_100G_<k>.dat      data and theory of each run (ASCII dump)
  tf_100G_0.png        the first PLOT block: data, fitted theory, parameters (xeloview)
  xelofit.log          the program's output
For the README's examples:
  tf_100G.root         the run as a XeloRoot file
  run_3526.bin         a real KXN-BIN run (tests/data/kxn)
  scan/                runs 2046 to 2050 of a temperature scan and the fit description 2046_tf.yfl
MSG

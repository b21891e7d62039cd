#!/usr/bin/python3
"""The numpy + iminuit peer of xelofit: the same model, data and chi-square.

usage: numpy_peer.py <start.yfl> <res_ns> <fitted.yfl> <dump_0.dat> [<dump_1.dat> ...]

Reads the start values and the fit range from the start fit description,
the fit data (time and value, the error sqrt(value) as xelofit takes it)
of each single-histogram run from xelofit's ASCII dumps, and fits

  theta_i(t) = B_i + N0_i exp(-t/tau) (1 + A exp(-(s t)^2/2) cos(2 pi f t + phi_i))
  chisq = res_ns * sum_i sum_t ((v - theta_i(t)) / e)^2

with MIGRAD then HESSE (strategy 1, error definition 1), each run's sum
vectorised by numpy. Prints one JSON object: the wall time of the fit
(data in memory), the minimum, and the chi-square of this model at the
values xelofit wrote into <fitted.yfl> (rounded as written).
"""
import json
import math
import os
import sys
import time

import numpy as np

# the fit-description reader of the end-to-end tests' oracle
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "programs"))
from iminuit_check import migrad_hesse, read_yfl  # noqa: E402

TAU = 2.1969811


def main():
    start_yfl, res_ns, fitted_yfl = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    names, values, steps, fit = read_yfl(start_yfl)
    dt = res_ns / 1000.0
    runs = []
    for k, path in enumerate(sys.argv[4:]):
        rows = np.loadtxt(path, comments="%", delimiter=",")
        t = rows[0, 0] + np.arange(rows.shape[0]) * dt
        start = math.ceil((fit[0] - t[0]) / dt - 1e-9)
        end = math.floor((fit[1] - t[0]) / dt + 1e-9) + 1
        sel = slice(max(start, 0), min(end, len(t)))
        tt = t[sel]
        v = rows[sel, 1]
        # xelofit's errors of counts per ns, from the values (the dump
        # rounds them to 6 digits): sqrt(v), 1/res for v = 0
        e = np.where(v > 0, np.sqrt(np.maximum(v, 0.0)), 1.0 / res_ns)
        runs.append((tt, v, 1.0 / e, np.exp(-tt / TAU), 3 + 3 * k))

    def chisq(*p):
        a, s, f = p[0], p[1], p[2]
        w = 2.0 * math.pi * f
        total = 0.0
        for t, v, inv_e, life, o in runs:
            n0, b, ph = p[o], p[o + 1], p[o + 2]
            theta = b + n0 * life * (1.0 + a * np.exp(-0.5 * (s * t) ** 2) * np.cos(w * t + ph * math.pi / 180.0))
            r = (v - theta) * inv_e
            total += np.dot(r, r)
        return res_ns * total

    begin = time.perf_counter()
    m = migrad_hesse(chisq, names, values, steps)
    seconds = time.perf_counter() - begin
    _, fitted, _, _ = read_yfl(fitted_yfl)
    print(json.dumps({"seconds": seconds, "chisq": m.fval, "valid": m.valid, "nfcn": m.nfcn,
                      "chisq_at_xelofit": chisq(*fitted), "bins": int(sum(len(r[0]) for r in runs))}))


if __name__ == "__main__":
    main()

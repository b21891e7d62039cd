#!/usr/bin/python3
"""Independent fits of the negative-muon and beta-NMR runs with iminuit.

usage: iminuit_types_check.py mumin|bnmr <yfl> <counts>

Reads the start values and the fit range from the fit description and
the raw counts from the generator's text file (<counts>: a line
"res_ns t0 bins histos", then one line of counts per bin), prepares the
fit data itself as the fit types define it and fits with the same
statistic, MIGRAD then HESSE:

  mumin: one run per histogram, the counts of bins t0 + 5 .. bins - 2 with
    errors sqrt(n) (1 for 0) against
    B_i + N0_i exp(-t/tau) (1 + A exp(-lambda t) cos(2 pi f t + phi_i))
  bnmr: one run per four histograms (f+, b+, f-, b-); backgrounds the
    means of bins 20 .. 200 cut to whole accelerator periods (0.01975 us,
    institute KXN), errors sqrt(n + B/m), the helicity difference
    (f+ - b+)/(f+ + b+) - (f- - b-)/(f- + b-) with its error, against
    A(P/2) - A(-P/2), A(x) = ((a + 1) x - (a - 1)) / ((a + 1) - (a - 1) x),
    P = A exp(-(s t)^2/2) cos(2 pi f t + phi), alpha a = sum b / sum f of
    the background-free counts.

Prints one JSON object: chisq, ndf, valid, values and errors (HESSE).
"""
import json
import math
import sys

import numpy as np

from iminuit_check import migrad_hesse, read_yfl

TAU = 2.1969811
PERIOD = 0.01975


def fit_points(t, fit):
    dt = t[1] - t[0]
    start = math.ceil((fit[0] - t[0]) / dt - 1e-9)
    end = math.floor((fit[1] - t[0]) / dt + 1e-9) + 1
    return slice(max(start, 0), min(end, len(t)))


def main():
    kind, yfl, counts = sys.argv[1], sys.argv[2], sys.argv[3]
    names, values, steps, fit = read_yfl(yfl)
    with open(counts) as f:
        res_ns, t0, bins, histos = f.readline().split()
    res, t0, bins, histos = float(res_ns) / 1000.0, int(t0), int(bins), int(histos)
    c = np.loadtxt(counts, skiprows=1, ndmin=2)
    first, last = t0 + 5, bins - 1  # data range; the last bin is not a point
    t = (np.arange(first, last) - t0) * res
    sel = fit_points(t, fit)
    t = t[sel]
    runs = []
    if kind == "mumin":
        for h in range(histos):
            n = c[first:last, h][sel]
            runs.append((n, np.where(n > 0, np.sqrt(n), 1.0), 4 + 3 * h))

        def chisq(*p):
            tau, a, lam, f = p[0], p[1], p[2], p[3]
            total = 0.0
            for n, e, o in runs:
                n0, b, ph = p[o], p[o + 1], p[o + 2]
                theta = b + n0 * np.exp(-t / tau) * (
                    1.0 + a * np.exp(-lam * t) * np.cos(2.0 * math.pi * f * t + ph * math.pi / 180.0))
                total += np.sum(((n - theta) / e) ** 2)
            return total
    else:
        periods = int(res * (200 - 20) / PERIOD)
        cut = int(PERIOD * periods / res)
        bstart, bend = 20, (20 + cut if cut > 0 else 200)
        m = bend - bstart + 1
        for r in range(histos // 4):
            sides = []
            for k in range(4):
                raw = c[:, 4 * r + k]
                bkg = raw[bstart:bend + 1].sum() / m
                err = np.where(raw > 0, np.sqrt(raw + bkg / m), 1.0)
                sides.append((raw - bkg, err))
            alpha = (sides[1][0].sum() + sides[3][0].sum()) / (sides[0][0].sum() + sides[2][0].sum())
            (fp, efp), (bp, ebp), (fn, efn), (bn, ebn) = [(v[first:last][sel], e[first:last][sel]) for v, e in sides]
            sp, sn = fp + bp, fn + bn
            value = (fp - bp) / sp - (fn - bn) / sn
            ep = 2.0 / sp ** 2 * np.sqrt(bp ** 2 * efp ** 2 + fp ** 2 * ebp ** 2)
            en = 2.0 / sn ** 2 * np.sqrt(bn ** 2 * efn ** 2 + fn ** 2 * ebn ** 2)
            runs.append((value, np.sqrt(ep ** 2 + en ** 2), alpha))

        def asym(x, a):
            return ((a + 1.0) * x - (a - 1.0)) / ((a + 1.0) - (a - 1.0) * x)

        def chisq(*p):
            a, s, f, ph = p
            P = a * np.exp(-0.5 * (s * t) ** 2) * np.cos(2.0 * math.pi * f * t + ph * math.pi / 180.0)
            total = 0.0
            for v, e, alpha in runs:
                total += np.sum(((v - (asym(P / 2.0, alpha) - asym(-P / 2.0, alpha))) / e) ** 2)
            return total

    mn = migrad_hesse(chisq, names, values, steps)
    points = len(t) * len(runs)
    print(json.dumps({"chisq": mn.fval, "ndf": points - len(names), "valid": mn.valid,
                      "values": list(mn.values), "errors": list(mn.errors), "names": names}))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Independent fit of the synthetic TF runs with iminuit (a real Minuit2).

usage: iminuit_check.py [--minos] <yfl> <res_ns> <dump_0.dat> [<dump_1.dat> ...]

Reads the start values and the fit range from the fit description, the fit
data (time, value, error) of each single-histogram run from xelofit's ASCII
dumps, and fits the same model with the same statistic:

  theta_i(t) = B_i + N0_i exp(-t/tau) (1 + A exp(-(s t)^2/2) cos(2 pi f t + phi_i))
  chisq = res_ns * sum_i sum_t ((v - theta_i(t)) / e)^2

Prints one JSON object: chisq, ndf, values and errors (HESSE).

With --minos, the fitter's MINOS instead: MIGRAD (strategy 1, tolerance
0.1, call limit 4294967295) from the start values, then MINOS (strategy 1)
of every parameter on MIGRAD's minimum, straight through Minuit2's classes;
prints one JSON object: fval, valid, lower, upper and the calls per
parameter (nfcn).
"""
import json
import math
import sys

import numpy as np
from iminuit import Minuit

TAU = 2.1969811


def read_yfl(path):
    names, values, steps = [], [], []
    fit = None
    block = None
    with open(path) as f:
        for line in f:
            if line.startswith("FITPARAMETER"):
                block = "par"
                continue
            if line and not line[0].isspace() and not line.startswith("#"):
                block = None
            tok = line.split()
            if block == "par" and tok and not tok[0].startswith("#"):
                names.append(tok[1])
                values.append(float(tok[2]))
                steps.append(float(tok[3]))
            if tok and tok[0] == "fit" and len(tok) >= 3:
                fit = (float(tok[1]), float(tok[2]))
    return names, values, steps, fit


def migrad_hesse(chisq, names, values, steps):
    """MIGRAD then HESSE from the start values, error definition 1, strategy 1."""
    m = Minuit(chisq, *values, name=names)
    for n, s in zip(names, steps):
        m.errors[n] = abs(s)
    m.errordef = 1.0
    m.strategy = 1
    m.migrad()
    m.hesse()
    return m


def read_dump(path, res_us):
    rows = np.loadtxt(path, comments="%", delimiter=",")
    t = rows[0, 0] + np.arange(rows.shape[0]) * res_us
    return t, rows[:, 1], rows[:, 2]


def minos(chisq, names, values, steps):
    """MIGRAD, then MINOS of every parameter on its minimum, as the fitter runs them."""
    from iminuit import _core

    fcn = _core.FCN(lambda x: chisq(*x), None, True, 1.0)
    state = _core.MnUserParameterState()
    for n, v, s in zip(names, values, steps):
        state.add(n, v, abs(s))
    fmin = _core.MnMigrad(fcn, state, _core.MnStrategy(1))(4294967295, 0.1)
    mn = _core.MnMinos(fcn, fmin, _core.MnStrategy(1))
    lower, upper, nfcn = [], [], []
    for i in range(len(names)):
        me = mn(i, 0, 0.1)
        lower.append(me.lower)
        upper.append(me.upper)
        nfcn.append(me.nfcn)
    return {"fval": fmin.fval, "valid": fmin.is_valid, "lower": lower, "upper": upper, "nfcn": nfcn,
            "names": names}


def main():
    args = sys.argv[1:]
    with_minos = args[0] == "--minos"
    if with_minos:
        args = args[1:]
    yfl, res_ns = args[0], float(args[1])
    names, values, steps, fit = read_yfl(yfl)
    runs = []
    for k, path in enumerate(args[2:]):
        t, v, e = read_dump(path, res_ns / 1000.0)
        dt = res_ns / 1000.0
        start = math.ceil((fit[0] - t[0]) / dt - 1e-9)
        end = math.floor((fit[1] - t[0]) / dt + 1e-9) + 1
        sel = slice(max(start, 0), min(end, len(t)))
        runs.append((t[sel], v[sel], e[sel], 3 + 3 * k))

    def chisq(*p):
        a, s, f = p[0], p[1], p[2]
        total = 0.0
        for t, v, e, o in runs:
            n0, b, ph = p[o], p[o + 1], p[o + 2]
            theta = b + n0 * np.exp(-t / TAU) * (
                1.0 + a * np.exp(-0.5 * (s * t) ** 2) * np.cos(2.0 * math.pi * f * t + ph * math.pi / 180.0))
            total += np.sum(((v - theta) / e) ** 2)
        return res_ns * total

    if with_minos:
        print(json.dumps(minos(chisq, names, values, steps)))
        return
    m = migrad_hesse(chisq, names, values, steps)
    bins = sum(len(r[0]) for r in runs)
    print(json.dumps({"chisq": m.fval, "ndf": bins - len(names), "valid": m.valid,
                      "values": list(m.values), "errors": list(m.errors), "names": names}))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The reference of the wide-limit fit, computed once with iminuit's Minuit2.

usage: widelimits_reference.py <yfl> <res_ns> <dump_0.dat> > ../data/programs/widelimits_iminuit.json

<yfl> is the fit description of Xelofit.WideLimitsAgreeWithIminuit before
the fit, <dump_0.dat> its fit data (xelofit <yfl> -c --dump ascii).

The fit description's parameters with their limits, the fit data and the
chisq of iminuit_check.py; then MIGRAD (strategy 1, tolerance 0.1, call limit
4294967295) and MINOS (strategy 1) of every parameter on MIGRAD's minimum,
as the fitter runs them. Prints one JSON object, one list per key.
"""
import json
import math
import sys

import numpy as np
from iminuit import _core

import iminuit_check as ic  # beside this script


def limits(path):
    out = []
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
                out.append((float(tok[5]), float(tok[6])) if len(tok) >= 7 else None)
    return out


def main():
    yfl, res_ns, dump = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    names, values, steps, fit = ic.read_yfl(yfl)
    lims = limits(yfl)
    dt = res_ns / 1000.0
    t, v, e = ic.read_dump(dump, dt)
    start = math.ceil((fit[0] - t[0]) / dt - 1e-9)
    end = math.floor((fit[1] - t[0]) / dt + 1e-9) + 1
    t, v, e = t[max(start, 0):min(end, len(t))], v[max(start, 0):min(end, len(t))], e[max(start, 0):min(end, len(t))]

    def chisq(p):
        a, s, f, n0, b, ph = p
        theta = b + n0 * np.exp(-t / ic.TAU) * (
            1.0 + a * np.exp(-0.5 * (s * t) ** 2) * np.cos(2.0 * math.pi * f * t + ph * math.pi / 180.0))
        return res_ns * float(np.sum(((v - theta) / e) ** 2))

    fcn = _core.FCN(chisq, None, True, 1.0)
    state = _core.MnUserParameterState()
    for n, x, s, lim in zip(names, values, steps, lims):
        if lim is None:
            state.add(n, x, abs(s))
        else:
            state.add(n, x, abs(s), lim[0], lim[1])
    fmin = _core.MnMigrad(fcn, state, _core.MnStrategy(1))(4294967295, 0.1)
    result = {"names": names, "migrad_valid": [int(fmin.is_valid)], "migrad_nfcn": [fcn._nfcn],
              "migrad_fval": [fmin.fval], "migrad_errors": [p.error for p in fmin.state]}
    mn = _core.MnMinos(fcn, fmin, _core.MnStrategy(1))
    errors = [mn(i, 0, 0.1) for i in range(len(names))]
    result["minos_valid"] = [int(me.is_valid) for me in errors]
    result["minos_lower"] = [me.lower for me in errors]
    result["minos_upper"] = [me.upper for me in errors]
    print(json.dumps(result))

if __name__ == "__main__":
    main()

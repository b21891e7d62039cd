#!/usr/bin/python3
"""Independent global fit of a synthetic transverse-field scan with iminuit.

usage: global_check.py <global yfl> <res_ns> <dump_0.dat> [<dump_1.dat> ...]

Reads the parameters (start values, steps), the THEORY lines, the fit range
and the RUN blocks (norm, backgr.fit, map) of a global fit description, the
fit data of every RUN block from xelofit's ASCII dumps (one per RUN block,
in order), and fits all blocks together with the model of the scan

  theta_b(t) = B + N0 exp(-t/tau) (1 + A exp(-(s t)^2/2) cos(2 pi f t + phi))
  chisq = res_ns * sum_b sum_t ((v - theta_b(t)) / e)^2

where A, s, (phi, f) come from the THEORY lines "asymmetry", "simpleGss"
and "TFieldCos", each a parameter number or a map slot of the block.
Prints one JSON object: chisq, values and errors (HESSE) by name.
"""
import json
import math
import sys

import numpy as np
from iminuit import Minuit

TAU = 2.1969811


KEYWORDS = ("FITPARAMETER", "THEORY", "FUNCTIONS", "GLOBAL", "RUN", "COMMANDS", "FOURIER", "PLOT", "STATISTIC")


def read_global(path):
    names, values, steps, theory, blocks = [], [], [], {}, []
    fit = None
    section = None
    with open(path) as f:
        for line in f:
            tok = line.split()
            if not tok or tok[0].startswith("#"):
                continue
            if tok[0] in KEYWORDS:
                section = tok[0]
                if section == "RUN":
                    blocks.append({"map": []})
            elif section == "FITPARAMETER" and tok[0].isdigit():
                names.append(tok[1])
                values.append(float(tok[2]))
                steps.append(float(tok[3]))
            elif section == "THEORY" and tok[0] in ("asymmetry", "simpleGss", "TFieldCos"):
                theory[tok[0]] = tok[1:3]
            elif section == "GLOBAL" and tok[0] == "fit":
                fit = (float(tok[1]), float(tok[2]))
            elif section == "RUN" and tok[0] in ("norm", "backgr.fit"):
                blocks[-1][tok[0]] = int(tok[1])
            elif section == "RUN" and tok[0] == "map":
                blocks[-1]["map"] = [int(x) for x in tok[1:]]
    return names, values, steps, theory, fit, blocks


def main():
    path, res_ns = sys.argv[1], float(sys.argv[2])
    names, values, steps, theory, fit, blocks = read_global(path)
    dt = res_ns / 1000.0

    def index(token, blk):  # 0-based parameter index of a THEORY token
        if token.startswith("map"):
            return blk["map"][int(token[3:]) - 1] - 1
        return int(token) - 1

    runs = []
    for blk, dump in zip(blocks, sys.argv[3:]):
        rows = np.loadtxt(dump, comments="%", delimiter=",")
        t = rows[0, 0] + np.arange(rows.shape[0]) * dt
        start = math.ceil((fit[0] - t[0]) / dt - 1e-9)
        end = math.floor((fit[1] - t[0]) / dt + 1e-9) + 1
        sel = slice(max(start, 0), min(end, len(t)))
        idx = (blk["norm"] - 1, blk["backgr.fit"] - 1, index(theory["asymmetry"][0], blk),
               index(theory["simpleGss"][0], blk), index(theory["TFieldCos"][0], blk),
               index(theory["TFieldCos"][1], blk))
        runs.append((t[sel], rows[sel, 1], rows[sel, 2], idx))

    def chisq(*p):
        total = 0.0
        for t, v, e, (n0, b, a, s, ph, f) in runs:
            theta = p[b] + p[n0] * np.exp(-t / TAU) * (
                1.0 + p[a] * np.exp(-0.5 * (p[s] * t) ** 2) * np.cos(2.0 * math.pi * p[f] * t + p[ph] * math.pi / 180.0))
            total += np.sum(((v - theta) / e) ** 2)
        return res_ns * total

    m = Minuit(chisq, *values, name=names)
    for n, s in zip(names, steps):
        if s == 0.0:  # a step of 0 fixes the parameter
            m.fixed[n] = True
        else:
            m.errors[n] = abs(s)
    m.errordef = 1.0
    m.strategy = 1
    m.migrad()
    m.hesse()
    print(json.dumps({"chisq": m.fval, "valid": m.valid, "values": dict(zip(names, m.values)),
                      "errors": dict(zip(names, m.errors))}))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Independent check of a bprofile table (depth nm, field G).

usage: nonlocal_check.py <table> <N> <t> <d> <l> <xi0> <lambdaL> <B0> <dead> [<n>]

1. The same discrete transform done with numpy: x = j dx (dx = 0.02),
   kernel x / (x^2 + c K(x)), forward FFT, imaginary part normalised by its
   largest value in the first half, the film folded. The table must agree
   to the six digits it is written with.
2. The continuum: b(z) = (2/pi) int_0^inf q sin(qz) / (q^2 + K(q)) dq by
   direct quadrature, with the London part exp(-a z) split off so that the
   rest converges absolutely. The discrete transform approaches it as N
   grows; the table must lie within 2 % of B0.
Prints the largest deviations; exit status 1 when a check fails.
"""
import sys

import numpy as np

GAP = [0, 0.2436, 0.3416, 0.4148, 0.4749, 0.5263, 0.5715, 0.6117, 0.648, 0.681, 0.711, 0.7386, 0.764,
       0.7874, 0.8089, 0.8288, 0.8471, 0.864, 0.8796, 0.8939, 0.907, 0.919, 0.9299, 0.9399, 0.9488, 0.9569,
       0.9641, 0.9704, 0.976, 0.9809, 0.985, 0.9885, 0.9915, 0.9938, 0.9957, 0.9971, 0.9982, 0.9989, 0.9994,
       0.9997, 0.9999, 1, 1, 1]
GAP_T = [(100 - 2 * i) / 100 for i in range(44)]


def gap(t):
    if t > 1:
        return 0.0
    if t < 0.14:
        return 1.0
    return float(np.interp(t, GAP_T[::-1], GAP[::-1]))


def lengths(t, l, xi0, lam, n):
    tc = min(t, 0.96)
    g = gap(tc)
    xi_p = 1.0 / (1.0 / l + g / (1 - tc * tc) * np.tanh(0.881925 * g / tc) / xi0)
    return xi_p, lam / np.sqrt(1 - t ** n)


def kernel(x):
    x = np.asarray(x, float)
    out = np.empty_like(x)
    small = x < 1e-2
    xs = x[small]
    out[small] = 1 - xs ** 2 / 5 + 3 * xs ** 4 / 35
    xl = x[~small]
    out[~small] = 1.5 * ((xl * xl + 1) * np.arctan(xl) - xl) / xl ** 3
    return out


def discrete(npts, xi_p, lam_t, xi0, d, dx=0.02):
    dz = xi_p * 2 * np.pi / npts / dx
    c = xi_p ** 3 / (lam_t ** 2 * xi0)
    x = np.arange(npts) * dx
    f = np.zeros(npts)
    f[1:] = x[1:] / (x[1:] ** 2 + c * kernel(x[1:]))
    im = np.fft.fft(f).imag
    half = npts // 2
    shift = int(np.argmax(np.abs(im[:half])))
    prof = im[shift:shift + half + 1] / im[shift]
    if d < npts * 0.5 * dz:
        e = int(d / dz)
        film = np.zeros_like(prof)
        k = np.arange(e)
        film[:e] = (prof[k] + prof[e - k]) / (1 + prof[e])
        prof = film
    return dz, prof


def continuum(z, xi_p, lam_t, xi0):
    a2 = xi_p / (xi0 * lam_t ** 2)
    a = np.sqrt(a2)
    q = np.linspace(0, 400 * a + 50 / xi_p, 2000001)[1:]
    rest = q / (q * q + a2 * kernel(q * xi_p)) - q / (q * q + a2)
    dq = q[1] - q[0]
    return np.array([np.exp(-a * zz) + 2 / np.pi * np.sum(np.sin(q * zz) * rest) * dq for zz in z])


def main():
    if len(sys.argv) < 10:
        print(__doc__)
        return 2
    table = np.loadtxt(sys.argv[1], delimiter=",", comments="%")
    npts = int(sys.argv[2])
    t, d, l, xi0, lam, b0, dead = (float(v) for v in sys.argv[3:10])
    n = float(sys.argv[10]) if len(sys.argv) > 10 else 4.0
    xi_p, lam_t = lengths(t, l, xi0, lam, n)
    dz, prof = discrete(npts, xi_p, lam_t, xi0, d)

    z, field = table[:, 0], table[:, 1]
    inside = z >= dead + dz  # clear of the surface cell
    zz = z[inside] - dead
    cell = (zz / dz).astype(int)
    # z is written with six digits: a row may fall into the neighbouring cell
    dev = np.min([np.abs(field[inside] - b0 * prof[np.clip(cell + s, 0, len(prof) - 1)]) for s in (-1, 0, 1)],
                 axis=0)
    worst_discrete = float(np.max(dev)) / b0
    dead_rows = np.abs(field[z < dead] - b0)
    worst_dead = float(np.max(dead_rows)) / b0 if dead_rows.size else 0.0

    # rows near ten depths inside the film, or within six penetration depths
    reach = 0.95 * d if d < npts * 0.5 * dz else 6 * lam_t
    targets = np.linspace(1.0, reach, 10)
    picks = np.unique(zz[np.clip(np.searchsorted(zz, targets), 0, len(zz) - 1)])
    cont = continuum(picks, xi_p, lam_t, xi0)
    if d < npts * 0.5 * dz:
        cont_d = continuum([d], xi_p, lam_t, xi0)[0]
        cont = (cont + continuum(d - picks, xi_p, lam_t, xi0)) / (1 + cont_d)
    got = np.interp(picks, zz, field[inside]) / b0
    worst_continuum = float(np.max(np.abs(got - cont))) if picks.size else 0.0

    print(f"rows {len(z)}, dz {dz:.6g} nm, discrete {worst_discrete:.3g}, dead layer {worst_dead:.3g}, "
          f"continuum {worst_continuum:.3g} (B0)")
    ok = worst_discrete < 2e-5 and worst_dead == 0.0 and worst_continuum < 0.02 and picks.size >= 5
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

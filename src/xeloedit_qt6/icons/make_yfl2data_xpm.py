#!/usr/bin/env python3
"""Writes the batch dialog's window icon ../images/xeloyfl2data.xpm: a stack
of fit descriptions, the front one with a fitted curve, in 32x32 pixels."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def xpm():
    n = 32
    grid = [['.'] * n for _ in range(n)]

    def put(x, y, ch):
        if 0 <= x < n and 0 <= y < n:
            grid[y][x] = ch

    # Three pages, each offset up and to the right of the one in front.
    for off in (6, 3, 0):
        x0, y0, x1, y1 = 3 + off, 8 - off, 22 + off, 29 - off
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                put(x, y, 'k' if edge else 'w')
    # The front page: axes and a damped oscillation.
    for y in range(11, 27):
        put(5, y, 'k')
    for x in range(5, 21):
        put(x, 26, 'k')
    for i in range(300):
        t = i / 300
        x = 6 + 14 * t
        y = 18 - 6 * math.exp(-2.0 * t) * math.cos(3.5 * math.pi * t)
        put(int(round(x)), int(round(y)), 'r')
    rows = ['"{}"'.format(''.join(r)) for r in grid]
    return ('/* XPM */\nstatic const char *xeloyfl2data[] = {\n"32 32 4 1",\n". c None",\n"k c #2b2b2b",\n'
            '"w c #ffffff",\n"r c #2a6fdb",\n' + ',\n'.join(rows) + '\n};\n')


def main():
    with open(os.path.join(HERE, '..', 'images', 'xeloyfl2data.xpm'), 'w') as f:
        f.write(xpm())


if __name__ == '__main__':
    main()

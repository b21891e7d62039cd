#!/usr/bin/env python3
"""Writes the icon sets of the Qt programs: a plain set for light desktops and
a dark set for dark desktops (light strokes), as SVG files beside this script,
and the editor's small window icons xelofit.xpm and xeloyfl2data.xpm in
src/programs/xeloedit/images.
Run it after changing a drawing.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, '..', '..', 'programs', 'xeloedit', 'images')

SETS = {
    'plain': dict(ink='#2b2b2b', paper='#ffffff', soft='#d9dde3', blue='#2a6fdb', green='#2e9e44',
                  red='#d64541', orange='#e08a14'),
    'dark': dict(ink='#ececec', paper='#454b52', soft='#6b737c', blue='#7cb3ff', green='#72d68e',
                 red='#ff8a85', orange='#ffc15e'),
}

# key -> (dark file, plain file)
FILES = {
    'document-new': ('document-new-dark.svg', 'document-new-plain.svg'),
    'document-open': ('document-open-dark.svg', 'document-open-plain.svg'),
    'view-refresh': ('view-refresh-dark.svg', 'view-refresh-plain.svg'),
    'document-save': ('document-save-dark.svg', 'document-save-plain.svg'),
    'document-print': ('document-print-dark.svg', 'document-print-plain.svg'),
    'edit-undo': ('edit-undo-dark.svg', 'edit-undo-plain.svg'),
    'edit-redo': ('edit-redo-dark.svg', 'edit-redo-plain.svg'),
    'edit-copy': ('edit-copy-dark.svg', 'edit-copy-plain.svg'),
    'edit-cut': ('edit-cut-dark.svg', 'edit-cut-plain.svg'),
    'edit-paste': ('edit-paste-dark.svg', 'edit-paste-plain.svg'),
    'edit-find': ('edit-find-dark.svg', 'edit-find-plain.svg'),
    'go-next-use': ('go-next-use-dark.svg', 'go-next-use-plain.svg'),
    'go-previous-use': ('go-previous-use-dark.svg', 'go-previous-use-plain.svg'),
    'xeloWiz': ('xeloWiz-32x32-dark.svg', 'xeloWiz-32x32.svg'),
    'xelochisq': ('xelochisq-dark.svg', 'xelochisq-plain.svg'),
    'xelofit': ('xelofit-dark.svg', 'xelofit-plain.svg'),
    'xeloswap': ('xeloswap-dark.svg', 'xeloswap-plain.svg'),
    'xeloStep': ('xeloStep-32x32-dark.svg', 'xeloStep-32x32.svg'),
    'yfl2data': ('yfl2data-dark.svg', 'yfl2data-plain.svg'),
    'vesk': ('vesk-dark.svg', 'vesk-plain.svg'),
    'xeloview': ('xeloview-dark.svg', 'xeloview-plain.svg'),
    'xelot0': ('xelot0-dark.svg', 'xelot0-plain.svg'),
    'xeloFT': ('xeloFT-dark.svg', 'xeloFT-plain.svg'),
    'xeloprefs': ('xeloprefs-dark.svg', 'xeloprefs-plain.svg'),
    'xelodump': ('xelodump-dark.svg', 'xelodump-plain.svg'),
}


def page(c, x=7, y=3, w=18, h=26, fold=6):
    return ('<path d="M{x} {y} h{a} l{f} {f} v{b} h-{w} z" fill="{paper}" stroke="{ink}" stroke-width="1.6" '
            'stroke-linejoin="round"/>'
            '<path d="M{fx} {y} v{f} h{f}" fill="none" stroke="{ink}" stroke-width="1.4" stroke-linejoin="round"/>'
            ).format(x=x, y=y, a=w - fold, f=fold, b=h - fold, w=w, fx=x + w - fold, **c)


def lines(c, x, y, n, w, dy=4, color=None):
    col = color or c['soft']
    return ''.join('<path d="M{} {} h{}" stroke="{}" stroke-width="1.6" stroke-linecap="round"/>'.format(
        x, y + i * dy, w, col) for i in range(n))


def arrow_path(d, color, width=2.6):
    return '<path d="{}" fill="none" stroke="{}" stroke-width="{}" stroke-linecap="round" ' \
           'stroke-linejoin="round"/>'.format(d, color, width)


def axes(c):
    return arrow_path('M5 4 V27 H29', c['ink'], 1.8)


def curve(fn, x0, x1, n=60):
    pts = []
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n
        pts.append('{:.2f} {:.2f}'.format(x, fn(x)))
    return 'M' + ' L'.join(pts)


def draw(key, c):
    if key == 'document-new':
        return page(c) + lines(c, 11, 13, 3, 10) + \
            '<circle cx="23" cy="24" r="6" fill="{green}"/>'.format(**c) + \
            arrow_path('M23 20.5 V27.5 M19.5 24 H26.5', '#ffffff', 2.2)
    if key == 'document-open':
        return ('<path d="M3 9 h9 l3 3 h13 v15 h-25 z" fill="{orange}" stroke="{ink}" stroke-width="1.6" '
                'stroke-linejoin="round"/>'
                '<path d="M3 27 l4 -11 h23 l-4 11 z" fill="{paper}" stroke="{ink}" stroke-width="1.6" '
                'stroke-linejoin="round"/>').format(**c)
    if key == 'view-refresh':
        return arrow_path('M25 11 A10 10 0 1 0 26 19', c['blue'], 3) + \
            '<path d="M20 5 L27 11 L19 14 z" fill="{blue}"/>'.format(**c)
    if key == 'document-save':
        return ('<path d="M5 4 h19 l4 4 v20 h-23 z" fill="{blue}" stroke="{ink}" stroke-width="1.6" '
                'stroke-linejoin="round"/>'
                '<rect x="9" y="4" width="13" height="8" fill="{paper}" stroke="{ink}" stroke-width="1.2"/>'
                '<rect x="18" y="5.5" width="2.5" height="5" fill="{ink}"/>'
                '<rect x="9" y="17" width="14" height="11" fill="{paper}" stroke="{ink}" stroke-width="1.2"/>'
                ).format(**c) + lines(c, 11, 21, 2, 10)
    if key == 'document-print':
        return ('<rect x="9" y="3" width="14" height="9" fill="{paper}" stroke="{ink}" stroke-width="1.5"/>'
                '<rect x="3" y="11" width="26" height="12" rx="2" fill="{soft}" stroke="{ink}" stroke-width="1.6"/>'
                '<rect x="9" y="19" width="14" height="10" fill="{paper}" stroke="{ink}" stroke-width="1.5"/>'
                '<circle cx="25" cy="15" r="1.5" fill="{green}"/>').format(**c) + lines(c, 11, 23, 2, 10, 3)
    if key == 'edit-undo':
        return arrow_path('M9 13 H20 A7 7 0 0 1 20 27 H12', c['blue'], 3) + \
            '<path d="M3 13 L11 6 V20 z" fill="{blue}"/>'.format(**c)
    if key == 'edit-redo':
        return arrow_path('M23 13 H12 A7 7 0 0 0 12 27 H20', c['blue'], 3) + \
            '<path d="M29 13 L21 6 V20 z" fill="{blue}"/>'.format(**c)
    if key == 'edit-copy':
        return page(c, 4, 2, 16, 21, 5) + page(c, 12, 9, 16, 21, 5) + lines(c, 15, 18, 3, 9)
    if key == 'edit-cut':
        return arrow_path('M10 3 L22 21 M22 3 L10 21', c['ink'], 2.2) + \
            ('<circle cx="9" cy="25" r="4.5" fill="none" stroke="{red}" stroke-width="2.6"/>'
             '<circle cx="23" cy="25" r="4.5" fill="none" stroke="{red}" stroke-width="2.6"/>').format(**c)
    if key == 'edit-paste':
        return ('<rect x="4" y="5" width="20" height="24" rx="2" fill="{orange}" stroke="{ink}" stroke-width="1.6"/>'
                '<rect x="9" y="2.5" width="10" height="5" rx="1.5" fill="{soft}" stroke="{ink}" '
                'stroke-width="1.4"/>').format(**c) + page(c, 13, 11, 16, 19, 5) + lines(c, 16, 19, 3, 9)
    if key == 'edit-find':
        return ('<circle cx="13" cy="13" r="8" fill="{paper}" stroke="{ink}" stroke-width="2.6"/>'
                '<path d="M9 11 A5 5 0 0 1 14 8" fill="none" stroke="{blue}" stroke-width="1.8" '
                'stroke-linecap="round"/>').format(**c) + arrow_path('M19 19 L28 28', c['ink'], 4)
    if key in ('go-next-use', 'go-previous-use'):
        body = ('<circle cx="16" cy="16" r="13" fill="{blue}"/>').format(**c)
        d = 'M9 16 H21 M16 10 L22 16 L16 22' if key == 'go-next-use' else 'M23 16 H11 M16 10 L10 16 L16 22'
        return body + arrow_path(d, '#ffffff', 3)
    if key == 'xeloWiz':
        star = []
        for i in range(10):
            r = 6 if i % 2 == 0 else 2.6
            a = -math.pi / 2 + i * math.pi / 5
            star.append('{:.2f} {:.2f}'.format(22 + r * math.cos(a), 10 + r * math.sin(a)))
        return arrow_path('M4 28 L17 15', c['ink'], 3.2) + arrow_path('M15 17 L17 15', c['orange'], 3.6) + \
            '<path d="M{}z" fill="{}"/>'.format(' L'.join(star), c['orange']) + \
            '<circle cx="9" cy="8" r="1.5" fill="{blue}"/><circle cx="27" cy="22" r="1.5" fill="{blue}"/>'.format(**c)
    if key == 'xelochisq':
        return ('<rect x="2" y="3" width="28" height="26" rx="4" fill="{paper}" stroke="{ink}" stroke-width="1.6"/>'
                '<text x="5" y="25" font-family="DejaVu Serif, serif" font-style="italic" font-size="20" '
                'fill="{blue}">&#967;</text>'
                '<text x="19" y="15" font-family="DejaVu Sans, sans-serif" font-weight="bold" font-size="11" '
                'fill="{ink}">2</text>').format(**c)
    if key == 'xelofit':
        def f(x):
            t = (x - 5) / 24
            return 16 - 10 * math.exp(-2.2 * t) * math.cos(2 * math.pi * 2 * t)
        pts = ''
        for i, x in enumerate([7, 10, 13, 16, 19, 22, 25, 28]):
            y = f(x) + (1.4 if i % 2 else -1.2)
            pts += '<path d="M{x} {a:.2f} V{b:.2f}" stroke="{ink}" stroke-width="1.1"/>'.format(
                x=x, a=y - 2, b=y + 2, **c)
            pts += '<circle cx="{}" cy="{:.2f}" r="1.6" fill="{}"/>'.format(x, y, c['ink'])
        return axes(c) + pts + arrow_path(curve(f, 5, 29), c['red'], 2)
    if key == 'xeloswap':
        return arrow_path('M5 11 H24', c['blue'], 3) + '<path d="M29 11 L22 5 V17 z" fill="{blue}"/>'.format(**c) + \
            arrow_path('M27 22 H8', c['green'], 3) + '<path d="M3 22 L10 16 V28 z" fill="{green}"/>'.format(**c)
    if key == 'xeloStep':
        return arrow_path('M3 28 H10 V21 H17 V14 H24 V7 H29', c['ink'], 2.4) + \
            arrow_path('M8 17 L13 12', c['orange'], 2.2) + '<path d="M15 10 L10 11 L14 15 z" fill="{orange}"/>'.format(**c)
    if key == 'yfl2data':
        return page(c, 3, 2, 14, 18, 4) + page(c, 7, 6, 14, 18, 4) + \
            ('<rect x="14" y="14" width="15" height="15" fill="{paper}" stroke="{ink}" stroke-width="1.6"/>'
             '<path d="M14 19 H29 M14 24 H29 M19 14 V29" stroke="{blue}" stroke-width="1.3"/>').format(**c)
    if key == 'vesk':
        pts = ''.join('<rect x="{:.1f}" y="{:.1f}" width="3.4" height="3.4" fill="{}"/>'.format(x - 1.7, y - 1.7, c['blue'])
                      for x, y in [(9, 8), (13, 11), (17, 15), (21, 19), (25, 21)])
        return axes(c) + arrow_path('M8 6 Q16 18 28 22', c['green'], 1.6) + pts
    if key == 'xeloview':
        def f(x):
            t = (x - 5) / 24
            return 15 - 9 * math.exp(-1.5 * t) * math.cos(2 * math.pi * 2.5 * t)
        return axes(c) + arrow_path(curve(f, 5, 29), c['blue'], 2.2)
    if key == 'xelot0':
        def f(x):
            return 25 - 19 * math.exp(-((x - 13) / 2.2) ** 2) - 3 * math.exp(-(x - 13) / 8) * (x > 13)
        return axes(c) + arrow_path(curve(f, 5, 29, 80), c['blue'], 2) + \
            '<path d="M13 3 V27" stroke="{red}" stroke-width="2" stroke-dasharray="3 2"/>'.format(**c)
    if key == 'xeloFT':
        def f(x):
            return 26 - 20 / (1 + ((x - 17) / 2.4) ** 2)
        return axes(c) + ('<path d="{} V27 H5 z" fill="{}" opacity="0.35"/>'.format(curve(f, 5, 29), c['green'])) + \
            arrow_path(curve(f, 5, 29), c['green'], 2)
    if key == 'xeloprefs':
        out = ''
        for y, k in [(8, 20), (16, 10), (24, 16)]:
            out += arrow_path('M4 {y} H28'.format(y=y), c['ink'], 2)
            out += '<circle cx="{}" cy="{}" r="3.4" fill="{}" stroke="{}" stroke-width="1.4"/>'.format(
                k, y, c['orange'], c['ink'])
        return out
    if key == 'xelodump':
        return page(c) + ('<text x="10" y="16" font-family="DejaVu Sans, sans-serif" font-weight="bold" '
                          'font-size="9" fill="{blue}">hdr</text>').format(**c) + lines(c, 11, 20, 3, 10, 3)
    raise KeyError(key)


def svg(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 32 32">\n'
            + body + '\n</svg>\n')


def xpm_image(name, colors, draw, n=32):
    """An n x n XPM picture: colors lists (character, colour) pairs, '.' is
    transparent; draw(put) paints with put(x, y, character)."""
    grid = [['.'] * n for _ in range(n)]

    def put(x, y, ch):
        if 0 <= x < n and 0 <= y < n:
            grid[y][x] = ch
    draw(put)
    rows = ['"{}"'.format(''.join(r)) for r in grid]
    head = '/* XPM */\nstatic const char *%s[] = {\n"%d %d %d 1",\n". c None",\n' % (name, n, n, len(colors) + 1)
    head += ''.join('"%s c %s",\n' % c for c in colors)
    return head + ',\n'.join(rows) + '\n};\n'


def xpm():
    """The dialogs' window icon: the fit picture in 32x32 pixels."""
    def draw(put):
        for y in range(3, 28):
            put(4, y, 'k')
        for x in range(4, 30):
            put(x, 27, 'k')
        for i in range(400):
            x = 5 + 24 * i / 400
            t = (x - 5) / 24
            y = 16 - 10 * math.exp(-2.2 * t) * math.cos(4 * math.pi * t)
            put(int(round(x)), int(round(y)), 'r')
            put(int(round(x)), int(round(y)) + 1, 'r')
        for x in [7, 11, 15, 19, 23, 27]:
            t = (x - 5) / 24
            y = int(round(16 - 10 * math.exp(-2.2 * t) * math.cos(4 * math.pi * t)))
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    put(x + dx, y + dy, 'k')
    return xpm_image('xelofit', [('k', '#2b2b2b'), ('r', '#d64541')], draw)


def xpm_yfl2data():
    """The batch dialog's window icon: a stack of fit descriptions, the front
    one with a fitted curve."""
    def draw(put):
        # Three pages, each offset up and to the right of the one in front.
        for off in (6, 3, 0):
            x0, y0, x1, y1 = 3 + off, 8 - off, 22 + off, 29 - off
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    put(x, y, 'k' if x in (x0, x1) or y in (y0, y1) else 'w')
        # The front page: axes and a damped oscillation.
        for y in range(11, 27):
            put(5, y, 'k')
        for x in range(5, 21):
            put(x, 26, 'k')
        for i in range(300):
            t = i / 300
            y = 18 - 6 * math.exp(-2.0 * t) * math.cos(3.5 * math.pi * t)
            put(int(round(6 + 14 * t)), int(round(y)), 'r')
    return xpm_image('xeloyfl2data', [('k', '#2b2b2b'), ('w', '#ffffff'), ('r', '#2a6fdb')], draw)


def main():
    for key, (dark, plain) in FILES.items():
        for name, colors in ((dark, SETS['dark']), (plain, SETS['plain'])):
            with open(os.path.join(HERE, name), 'w') as f:
                f.write(svg(draw(key, colors)))
    with open(os.path.join(IMAGES, 'xelofit.xpm'), 'w') as f:
        f.write(xpm())
    with open(os.path.join(IMAGES, 'xeloyfl2data.xpm'), 'w') as f:
        f.write(xpm_yfl2data())


if __name__ == '__main__':
    main()

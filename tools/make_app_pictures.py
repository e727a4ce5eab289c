#!/usr/bin/env python3
"""Draws the program icon and the main window's button pictures (16 px, and for scaled screens
1.5 and 2 times that: NAME@1.5x.png and NAME@2x.png).

The pictures are drawn from simple shapes, with 8x8 supersampling for smooth edges, and
written as RGBA PNG files with nothing but the standard library. The program icon is also
written as SVG, from the same shapes, for the desktop's icon theme. Run it from anywhere:

    python3 tools/make_app_pictures.py

It rewrites src/ui/resources/icons/*.png (the sizes the program itself shows: 16, 32, 48 px,
and 24, 64, 72, 96 px for them on screens scaled 1.5 or 2 times) and data/icons/* (the further sizes
of the icon theme: 22, 128, 256 px, and the SVG).
"""

import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "src", "ui", "resources", "icons")
THEME_OUT = os.path.join(ROOT, "data", "icons")
PROGRAM_SIZES = (16, 24, 32, 48, 64, 72, 96)
THEME_SIZES = (22, 128, 256)
BUTTON_SCALES = ((1, ""), (1.5, "@1.5x"), (2, "@2x"))  # a button picture is 16 px at 1x
SS = 8  # samples per pixel along each axis


def write_png(path, size, pixels):
    """pixels: rows of (r, g, b, a) tuples with 0..255 components."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(size, layers):
    """layers: list of (inside(x, y) -> bool, colour(x, y) -> (r, g, b)) in unit coordinates
    (0..1 across the picture), painted in order, each over the ones before."""
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    r = g = b = a = 0.0
                    for inside, colour in layers:
                        if inside(x, y):
                            cr, cg, cb = colour(x, y)
                            r, g, b, a = cr, cg, cb, 1.0
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / n / alpha)) for c in acc[:3]) +
                           (int(round(alpha * 255)),))
        pixels.append(row)
    return pixels


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out, a_from=None, a_to=None):
    """Angles in degrees, 0 pointing right, counter-clockwise (y grows downwards)."""

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (r_in * r_in <= d2 <= r_out * r_out):
            return False
        if a_from is None:
            return True
        ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
        lo, hi = a_from % 360, a_to % 360
        return lo <= ang <= hi if lo <= hi else ang >= lo or ang <= hi

    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def solid(rgb):
    return lambda x, y: rgb


def vertical(top, bottom):
    def colour(x, y):
        return tuple(t + (b - t) * y for t, b in zip(top, bottom))

    return colour


def rotated(points, cx, cy, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


WHITE = (255, 255, 255)
BLUE_TOP, BLUE_BOTTOM = (64, 170, 235), (16, 104, 190)
EDGE_BLUE = (12, 82, 156)


# The program icon: a blue disc with a white transmitter, a dot and two waves, the address going
# out. The one description serves both the pixel pictures and the SVG.
ICON_DISC = (0.5, 0.5, 0.48, 0.44)  # centre, outer edge, inner face
ICON_DOT = (0.33, 0.67, 0.085)  # centre, radius
ICON_WAVES = ((0.19, 0.29), (0.38, 0.48))  # inner and outer radius, a quarter each (0 to 90 deg)


def program_icon():
    cx, cy, edge, face = ICON_DISC
    dot_x, dot_y, dot_r = ICON_DOT
    return [
        (disc(cx, cy, edge), solid(EDGE_BLUE)),
        (disc(cx, cy, face), vertical(BLUE_TOP, BLUE_BOTTOM)),
        (disc(dot_x, dot_y, dot_r), solid(WHITE)),
    ] + [(ring(dot_x, dot_y, r_in, r_out, 0, 90), solid(WHITE)) for r_in, r_out in ICON_WAVES]


def program_icon_svg():
    """The program icon as SVG on a 256-unit canvas."""
    u = 256

    def n(v):
        return ("%.3f" % (v * u)).rstrip("0").rstrip(".")

    def hexrgb(rgb):
        return "#%02x%02x%02x" % rgb

    cx, cy, edge, face = ICON_DISC
    dot_x, dot_y, dot_r = ICON_DOT
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' %
        (u, u, u, u),
        '  <defs>',
        '    <linearGradient id="face" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" '
        'y2="%d">' % u,
        '      <stop offset="0" stop-color="%s"/>' % hexrgb(BLUE_TOP),
        '      <stop offset="1" stop-color="%s"/>' % hexrgb(BLUE_BOTTOM),
        '    </linearGradient>',
        '  </defs>',
        '  <circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (n(cx), n(cy), n(edge), hexrgb(EDGE_BLUE)),
        '  <circle cx="%s" cy="%s" r="%s" fill="url(#face)"/>' % (n(cx), n(cy), n(face)),
        '  <circle cx="%s" cy="%s" r="%s" fill="#ffffff"/>' % (n(dot_x), n(dot_y), n(dot_r)),
    ]
    for r_in, r_out in ICON_WAVES:
        # From the right end of the quarter up to its top end (counter-clockwise on the screen),
        # then back along the inner edge.
        lines.append(
            '  <path d="M %s %s A %s %s 0 0 0 %s %s L %s %s A %s %s 0 0 1 %s %s Z" fill="#ffffff"/>' %
            (n(dot_x + r_out), n(dot_y), n(r_out), n(r_out), n(dot_x), n(dot_y - r_out), n(dot_x),
             n(dot_y - r_in), n(r_in), n(r_in), n(dot_x + r_in), n(dot_y)))
    lines.append('</svg>')
    return "\n".join(lines) + "\n"


def info_picture():
    """The About button: a blue disc with a white "i"."""
    return [
        (disc(0.5, 0.5, 0.47), solid(EDGE_BLUE)),
        (disc(0.5, 0.5, 0.41), vertical(BLUE_TOP, BLUE_BOTTOM)),
        (disc(0.5, 0.29, 0.085), solid(WHITE)),
        (rect(0.42, 0.42, 0.58, 0.78), solid(WHITE)),
    ]


def settings_picture():
    """The settings button: a grey gear wheel."""
    teeth = []
    for k in range(8):
        tooth = [(0.44, 0.02), (0.56, 0.02), (0.58, 0.2), (0.42, 0.2)]
        teeth.append((polygon(rotated(tooth, 0.5, 0.5, k * 45)), solid((96, 104, 112))))
    return teeth + [
        (disc(0.5, 0.5, 0.36), solid((96, 104, 112))),
        (disc(0.5, 0.5, 0.30), vertical((176, 184, 192), (120, 128, 136))),
        (disc(0.5, 0.5, 0.13), solid((96, 104, 112))),
    ], 0.08


def update_picture():
    """The update button: two green arrows chasing each other round a circle."""
    green = vertical((70, 190, 70), (20, 130, 30))
    head1 = [(0.98, 0.40), (0.64, 0.40), (0.81, 0.64)]
    head2 = [(0.02, 0.60), (0.36, 0.60), (0.19, 0.36)]
    return [
        (ring(0.5, 0.5, 0.22, 0.36, 20, 160), green),
        (polygon(head1), green),
        (ring(0.5, 0.5, 0.22, 0.36, 200, 340), green),
        (polygon(head2), green),
    ]


def main():
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(THEME_OUT, exist_ok=True)
    for size in PROGRAM_SIZES:
        write_png(os.path.join(OUT, "pelmiro%d.png" % size), size, render(size, program_icon()))
    for size in THEME_SIZES:
        write_png(os.path.join(THEME_OUT, "pelmiro%d.png" % size), size,
                  render(size, program_icon()))
    with open(os.path.join(THEME_OUT, "pelmiro.svg"), "w", encoding="utf-8") as f:
        f.write(program_icon_svg())
    for scale, suffix in BUTTON_SCALES:
        size = int(16 * scale)

        def button(name, pixels):
            write_png(os.path.join(OUT, name + suffix + ".png"), size, pixels)

        button("info", render(size, info_picture()))
        gear, hole = settings_picture()
        pixels = render(size, gear)
        # The axle hole is see-through.
        hole_pixels = render(size, [(disc(0.5, 0.5, hole), solid((0, 0, 0)))])
        for y in range(size):
            for x in range(size):
                r, g, b, a = pixels[y][x]
                cut = hole_pixels[y][x][3]
                pixels[y][x] = (r, g, b, int(round(a * (255 - cut) / 255)))
        button("settings", pixels)
        button("update", render(size, update_picture()))

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the program icon (16, 32, 48 px) and the main window's button pictures (16 px).

The pictures are drawn from simple shapes, with 8x8 supersampling for smooth edges, and
written as RGBA PNG files with nothing but the standard library. Run it from anywhere:

    python3 tools/make_app_pictures.py

It rewrites src/ui/resources/icons/*.png.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ui", "resources",
                   "icons")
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


def program_icon():
    """A blue disc with a white transmitter: a dot and two waves, the address going out."""
    dot_x, dot_y = 0.33, 0.67
    return [
        (disc(0.5, 0.5, 0.48), solid(EDGE_BLUE)),
        (disc(0.5, 0.5, 0.44), vertical(BLUE_TOP, BLUE_BOTTOM)),
        (disc(dot_x, dot_y, 0.085), solid(WHITE)),
        (ring(dot_x, dot_y, 0.19, 0.29, 0, 90), solid(WHITE)),
        (ring(dot_x, dot_y, 0.38, 0.48, 0, 90), solid(WHITE)),
    ]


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
    for size in (16, 32, 48):
        write_png(os.path.join(OUT, "pelmiro%d.png" % size), size, render(size, program_icon()))
    write_png(os.path.join(OUT, "info.png"), 16, render(16, info_picture()))
    gear, hole = settings_picture()
    pixels = render(16, gear)
    # The axle hole is see-through.
    hole_pixels = render(16, [(disc(0.5, 0.5, hole), solid((0, 0, 0)))])
    for y in range(16):
        for x in range(16):
            r, g, b, a = pixels[y][x]
            cut = hole_pixels[y][x][3]
            pixels[y][x] = (r, g, b, int(round(a * (255 - cut) / 255)))
    write_png(os.path.join(OUT, "settings.png"), 16, pixels)
    write_png(os.path.join(OUT, "update.png"), 16, render(16, update_picture()))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the 16x16 pictures of the dialog buttons and writes them as PNG files.

Each picture is a few thick strokes (capsules) with a darker rim, rendered with 8x8
supersampling. Each is drawn for scaled screens too, from the same strokes: at 1.5 and 2
times the size (24 and 32 px, NAME@1.5x.png and NAME@2x.png), so that a scaled screen never
shows a blown-up 16 px picture. Run from the repository root:  python3 tools/make_dialog_icons.py
"""
import math
import os
import struct
import zlib

SIZE = 16
SCALES = ((1, ""), (1.5, "@1.5x"), (2, "@2x"))
SUB = 8
OUT = os.path.join("src", "ui", "resources", "dialogs")


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def render(segments, radius, fill, rim, scale=1, rim_width=1.0):
    """segments: [(ax, ay, bx, by)] in units of the 16 px picture's pixels; returns rows of RGBA
    bytes, SIZE * scale square."""
    size = int(SIZE * scale)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            n_fill = n_rim = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    px = (x + (sx + 0.5) / SUB) / scale
                    py = (y + (sy + 0.5) / SUB) / scale
                    d = min(seg_dist(px, py, *s) for s in segments)
                    if d <= radius - rim_width:
                        n_fill += 1
                    elif d <= radius:
                        n_rim += 1
            total = SUB * SUB
            cover = (n_fill + n_rim) / total
            if cover == 0:
                row += bytes(4)
                continue
            r = (fill[0] * n_fill + rim[0] * n_rim) / (n_fill + n_rim)
            g = (fill[1] * n_fill + rim[1] * n_rim) / (n_fill + n_rim)
            b = (fill[2] * n_fill + rim[2] * n_rim) / (n_fill + n_rim)
            row += bytes((round(r), round(g), round(b), round(255 * cover)))
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows), len(rows), 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


GREEN, GREEN_RIM = (70, 180, 70), (25, 105, 35)
RED, RED_RIM = (225, 60, 50), (140, 25, 20)

PICTURES = {
    # a plus sign
    "add.png": ([(8, 3.5, 8, 12.5), (3.5, 8, 12.5, 8)], 2.0, GREEN, GREEN_RIM),
    # a minus sign
    "delete.png": ([(3.5, 8, 12.5, 8)], 2.0, RED, RED_RIM),
    # a tick
    "ok.png": ([(2.8, 8.6, 6.3, 12.2), (6.3, 12.2, 13.3, 3.8)], 2.0, GREEN, GREEN_RIM),
    # a cross
    "cancel.png": ([(4, 4, 12, 12), (12, 4, 4, 12)], 2.0, RED, RED_RIM),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, (segs, radius, fill, rim) in PICTURES.items():
        for scale, suffix in SCALES:
            path = os.path.join(OUT, name.replace(".png", suffix + ".png"))
            write_png(path, render(segs, radius, fill, rim, scale))
            print("wrote", path)

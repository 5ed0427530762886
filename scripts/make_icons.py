#!/usr/bin/env python3
"""Draws the program's icon: a red heart with a grey shadow along its right edge.

Writes 16-colour (indexed) PNG files desktop/icons/corvana-<size>.png and the same heart as
desktop/icons/corvana.svg. Run it again only when the drawing changes; the files are
committed.
"""
import os
import struct
import zlib

# The classic 16-colour palette; index 0 doubles as the transparent colour.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT, MAROON, SILVER, GREY, RED, WHITE = 0, 1, 7, 8, 9, 15


def inside_heart(x, y):
    # (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y pointing up.
    return (x * x + y * y - 1) ** 3 - x * x * y ** 3 <= 0


def coverage(px, py, size, dx=0.0):
    """Share of the pixel's 4x4 samples inside the heart (shifted right by dx pixels)."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            fx = (px - dx + (sx + 0.5) / 4) / size
            fy = (py + (sy + 0.5) / 4) / size
            x = (fx - 0.5) * 2.6
            y = (0.55 - fy) * 2.6
            hits += inside_heart(x, y)
    return hits / 16


def draw(size):
    shadow = max(1, size // 10)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            body = coverage(px, py, size - shadow)
            shade = coverage(px, py, size - shadow, dx=shadow)
            if body >= 0.5:
                edge = coverage(px + 1, py, size - shadow) < 0.5 or coverage(px, py + 1, size - shadow) < 0.5
                hl = px < size * 0.42 and py < size * 0.38 and coverage(px - 1, py - 1, size - shadow) >= 0.5 \
                    and coverage(px - 2, py - 2, size - shadow) < 0.5
                row.append(MAROON if edge else (WHITE if hl and size >= 32 else RED))
            elif shade >= 0.5:
                row.append(GREY)
            else:
                row.append(TRANSPARENT)
        rows.append(row)
    return rows


def png(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    packed = b""
    for row in rows:  # 4 bits per pixel
        packed += b"\0" + bytes((row[i] << 4) | (row[i + 1] if i + 1 < width else 0)
                                for i in range(0, width, 2))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", b"\0")
            + chunk(b"IDAT", zlib.compress(packed, 9))
            + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop", "icons")
    os.makedirs(out, exist_ok=True)
    for size in (16, 32, 48, 128, 256):
        with open(os.path.join(out, f"corvana-{size}.png"), "wb") as f:
            f.write(png(draw(size)))
    with open(os.path.join(out, "corvana.svg"), "w") as f:
        f.write(svg())


def heart_outline(size, dx=0.0, steps=240):
    """Points of the edge of the heart that draw() fills, in pixels of a size x size image:
    along each ray from a point inside, the distance where the curve is crossed."""
    import math
    cx, cy = 0.0, 0.2
    points = []
    for k in range(steps):
        t = 2 * math.pi * k / steps
        lo, hi = 0.0, 2.0
        for _ in range(40):
            mid = (lo + hi) / 2
            if inside_heart(cx + mid * math.cos(t), cy + mid * math.sin(t)):
                lo = mid
            else:
                hi = mid
        x, y = cx + lo * math.cos(t), cy + lo * math.sin(t)
        px = (x / 2.6 + 0.5) * size + dx
        py = (0.55 - y / 2.6) * size
        points.append(f"{px:.2f},{py:.2f}")
    return " ".join(points)


def svg():
    size = 256
    shadow = size // 10
    body = size - shadow
    hex_of = lambda i: "#%02x%02x%02x" % PALETTE[i]
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n'
            f'  <polygon points="{heart_outline(body, shadow)}" fill="{hex_of(GREY)}"/>\n'
            f'  <polygon points="{heart_outline(body)}" fill="{hex_of(RED)}" '
            f'stroke="{hex_of(MAROON)}" stroke-width="4" stroke-linejoin="round"/>\n'
            f'</svg>\n')


if __name__ == "__main__":
    main()

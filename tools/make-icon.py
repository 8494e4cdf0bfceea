#!/usr/bin/env python3
"""Draws Tessaro's program icon, a mosaic shield like the logo, as an SVG and as PNGs.

Usage: make-icon.py OUTPUT_DIR
Writes OUTPUT_DIR/scalable/apps/tessaro.svg and OUTPUT_DIR/NxN/apps/tessaro.png for the usual
hicolor sizes. The picture is made here from scratch, so the project owns it outright. Only the
standard library is used: the PNGs are rasterised from the same shapes as the SVG.
"""
import math
import os
import struct
import sys
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
VIEW = 256.0  # the drawing's own units; the SVG's viewBox

# The shield: a flat top with rounded corners, straight sides, a rounded point at the bottom.
CENTRE, HALF_WIDTH, TOP, SHOULDER, TIP = 128.0, 92.0, 18.0, 118.0, 242.0
CORNER = 14.0
RIM = 11.0

RIM_COLOUR = (16, 44, 84)
GROUT = (214, 222, 232)
BLUES = [(20, 60, 110), (40, 110, 170), (70, 160, 200)]
GOLD = (232, 182, 40)


def half_width(y):
    """Half the shield's width at height y (0 outside)."""
    if y < TOP or y > TIP:
        return 0.0
    if y <= SHOULDER:
        if y < TOP + CORNER:  # rounded top corners
            dy = TOP + CORNER - y
            return HALF_WIDTH - CORNER + math.sqrt(max(0.0, CORNER * CORNER - dy * dy))
        return HALF_WIDTH
    t = (y - SHOULDER) / (TIP - SHOULDER)
    return HALF_WIDTH * max(0.0, 1.0 - t ** 1.7)


def slope(y):
    e = 0.5
    return (half_width(y + e) - half_width(y - e)) / (2 * e)


def edge_distance(x, y):
    """Distance from (x, y) to the shield's edge, negative outside (close enough for a rim)."""
    hw = half_width(y)
    side = (hw - abs(x - CENTRE)) / math.sqrt(1.0 + slope(y) ** 2)
    return min(side, y - TOP) if hw > 0 else -1.0


def grid_for(size):
    """Tile columns and grout width for a picture of `size` pixels: fewer, larger tiles when small."""
    if size <= 24:
        return 4, 12.0
    if size <= 48:
        return 6, 7.0
    return 8, 5.0


def tile_colour(col, row, cols):
    middle = cols // 2
    if col in (middle - 1, middle) and 1 <= row <= cols - 1:
        return GOLD  # a gold cross, like the logo's
    if row == max(1, cols // 4) + (1 if cols >= 8 else 0) and 1 <= col <= cols - 2:
        return GOLD
    return BLUES[(col * 7 + row * 3) % 3]


def tiles(cols, grout):
    """Every tile as (x, y, width, colour), square, on a grid over the shield's box."""
    size = 2 * HALF_WIDTH / cols
    rows = int(math.ceil((TIP - TOP) / size))
    out = []
    for row in range(rows):
        for col in range(cols):
            x = CENTRE - HALF_WIDTH + col * size + grout / 2
            y = TOP + row * size + grout / 2
            out.append((x, y, size - grout, tile_colour(col, row, cols)))
    return out, size


def colour_at(x, y, cols, grout):
    """The colour at (x, y) in drawing units, or None outside the shield."""
    d = edge_distance(x, y)
    if d < 0:
        return None
    if d < RIM:
        return RIM_COLOUR
    size = 2 * HALF_WIDTH / cols
    col, row = int((x - CENTRE + HALF_WIDTH) // size), int((y - TOP) // size)
    fx, fy = (x - CENTRE + HALF_WIDTH) - col * size, (y - TOP) - row * size
    half = grout / 2
    if fx < half or fx > size - half or fy < half or fy > size - half:
        return GROUT
    return tile_colour(col, row, cols)


def raster(size, samples=4):
    cols, grout = grid_for(size)
    scale = VIEW / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale, cols, grout)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (samples * samples)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def shield_path():
    points = []
    steps = 48
    for i in range(steps + 1):  # down the right side
        y = TOP + (TIP - TOP) * i / steps
        points.append((CENTRE + half_width(y), y))
    for i in range(steps, -1, -1):  # up the left side
        y = TOP + (TIP - TOP) * i / steps
        points.append((CENTRE - half_width(y), y))
    return "M " + " L ".join("%.2f %.2f" % p for p in points) + " Z"


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg():
    cols, grout = grid_for(256)
    tile_list, _ = tiles(cols, grout)
    path = shield_path()
    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <title>Tessaro</title>",
        '  <defs><clipPath id="shield"><path d="%s"/></clipPath></defs>' % path,
        '  <g clip-path="url(#shield)">',
        '    <rect x="0" y="0" width="256" height="256" fill="%s"/>' % hex_colour(GROUT),
    ]
    for x, y, w, c in tile_list:
        lines.append('    <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" fill="%s"/>' % (x, y, w, w, hex_colour(c)))
    lines.append('    <path d="%s" fill="none" stroke="%s" stroke-width="%.1f"/>' % (path, hex_colour(RIM_COLOUR), 2 * RIM))
    lines += ["  </g>", "</svg>", ""]
    return "\n".join(lines)


def main(out_dir):
    scalable = os.path.join(out_dir, "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, "tessaro.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        folder = os.path.join(out_dir, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "tessaro.png"), "wb") as f:
            f.write(png(size, raster(size)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUTPUT_DIR")
    main(sys.argv[1])

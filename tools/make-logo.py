#!/usr/bin/env python3
"""Draws Tessaro's logo, a mosaic shield of small tiles, and writes it as a GIF.

Usage: make-logo.py OUTPUT.gif
The picture is made here from scratch, so the project owns it outright.
"""
import sys

WIDTH, HEIGHT, TILE = 96, 96, 8
PALETTE = [
    (255, 255, 255),  # 0 background
    (20, 60, 110),    # 1 dark blue
    (40, 110, 170),   # 2 blue
    (70, 160, 200),   # 3 light blue
    (230, 180, 40),   # 4 gold
    (200, 210, 220),  # 5 grout
]


def inside_shield(cx, cy):
    """A shield outline: straight top half, rounded point below."""
    x, y = (cx - 48) / 40.0, (cy - 8) / 80.0
    if y < 0 or y > 1:
        return False
    half_width = 1.0 if y < 0.45 else max(0.0, 1.0 - ((y - 0.45) / 0.55) ** 1.6)
    return abs(x) <= half_width


def tile_colour(col, row):
    cx, cy = col * TILE + TILE / 2, row * TILE + TILE / 2
    if not inside_shield(cx, cy):
        return 0
    # A gold key-shaped cross through the middle of the shield.
    if col in (5, 6) and 2 <= row <= 9:
        return 4
    if row in (3, 4) and 3 <= col <= 8:
        return 4
    return 1 + (col * 7 + row * 3) % 3


def pixels():
    out = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            col, row = x // TILE, y // TILE
            colour = tile_colour(col, row)
            grout = x % TILE == 0 or y % TILE == 0
            out.append(5 if grout and colour else colour)
    return out


def lzw_uncompressed(data, min_code_size=8):
    """LZW stream that only ever emits literal codes, resetting the table in time."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes, bits, nbits, out = [], 0, 0, bytearray()
    codes.append(clear)
    run = 0
    for value in data:
        codes.append(value)
        run += 1
        if run == 254:  # keep the decoder's code width at 9 bits
            codes.append(clear)
            run = 0
    codes.append(end)
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(width, height, palette, data):
    table = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        table += bytes((r, g, b))
    out = bytearray(b"GIF89a")
    out += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    out += bytes((0xF7, 0, 0)) + table
    out += b"," + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\x00"
    out += b"\x08"
    stream = lzw_uncompressed(data)
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        out += bytes((len(chunk),)) + chunk
    out += b"\x00;"
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(gif(WIDTH, HEIGHT, PALETTE, pixels()))

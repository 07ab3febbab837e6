#!/usr/bin/env python3
"""Turns an 8-bit sRGB PPM (P6) into the 16-bit little-endian RGGB Bayer mosaic a camera
with linear sRGB primaries would record: samples linear in light, each channel scaled by
the camera's neutral (AsShotNeutral), above a black level and below a white level.

usage: mosaic.py in.ppm out.raw BLACK WHITE NEUTRAL_R NEUTRAL_G NEUTRAL_B
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("need an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def srgb_to_linear(v):
    c = v / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def lut_pair(black, white, neutral):
    """bytes.translate tables giving the low and the high byte of each 16-bit sample."""
    values = [black + round(srgb_to_linear(v) * neutral * (white - black)) for v in range(256)]
    return bytes(x & 0xFF for x in values), bytes(x >> 8 for x in values)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    black, white = int(sys.argv[3]), int(sys.argv[4])
    neutral = [float(x) for x in sys.argv[5:8]]
    width, height, rgb = read_ppm(src)
    if width % 2 or height % 2:
        sys.exit("width and height must be even")
    luts = [lut_pair(black, white, n) for n in neutral]
    out = bytearray(width * height * 2)
    row = bytearray(width)
    for y in range(height):
        line = rgb[y * width * 3:(y + 1) * width * 3]
        # RGGB: even rows red, green; odd rows green, blue.
        first, second = (0, 1) if y % 2 == 0 else (1, 2)
        row[0::2] = line[first::3][0::2]
        row[1::2] = line[second::3][1::2]
        for x0, channel in ((0, first), (1, second)):
            lo, hi = luts[channel]
            samples = bytes(row[x0::2])
            base = y * width * 2
            out[base + 2 * x0:base + width * 2:4] = samples.translate(lo)
            out[base + 2 * x0 + 1:base + width * 2:4] = samples.translate(hi)
    open(dst, "wb").write(out)


main()

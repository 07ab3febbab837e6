#!/usr/bin/env python3
"""Makes the hand-built BMP test files of this folder from the BMP Suite's good set.

os2v2-*.bmp: the suite's pal8.bmp pixels and colours behind OS/2 2.x headers of 16 and
64 bytes. rle4-skips.bmp, rle8-skips.bmp: the suite's pal4.bmp and pal8.bmp run-length
encoded the way some encoders do it: pixels of one colour (black in the first, white in
the second) are skipped with deltas and line ends instead of being painted. Decoded over
that colour they are the suite's pal4.png and pal8.png exactly. rle4-staircase.bmp: a
picture of our own coded the same way, with deltas that go up a row and an early end of
bitmap; rle4-staircase.ppm holds its pixels (ImageMagick turns it into the reference).

Usage: make_files.py SUITE_GOOD_FOLDER OUTPUT_FOLDER
"""
import struct
import sys


def read_bmp(path):
    d = open(path, 'rb').read()
    off = struct.unpack_from('<I', d, 10)[0]
    hs, w, h, _, bits, comp, _, _, _, clr = struct.unpack_from('<IiiHHIIiiI', d, 14)
    assert hs == 40 and comp == 0 and h > 0
    n = clr or (1 << bits)
    table = d[54:54 + 4 * n]
    row = ((w * bits + 31) // 32) * 4
    rows = []
    for y in range(h):  # bottom-up, as stored
        r = d[off + y * row:off + (y + 1) * row]
        if bits == 8:
            rows.append(list(r[:w]))
        else:
            rows.append([(r[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(w)])
    return w, h, bits, table, rows


def pack_row(values, bits):
    """Pixel indices as a stored row of 4 or 8 bits, padded to four bytes."""
    if bits == 4:
        values = values + [0] * (len(values) % 2)
        data = bytes(values[i] << 4 | values[i + 1] for i in range(0, len(values), 2))
    else:
        data = bytes(values)
    return data + bytes(-len(data) % 4)


def file_header(dib, pixel_offset):
    return b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, 14 + pixel_offset)


def os2_file(src, header_size):
    w, h, bits, table, rows = read_bmp(src)
    fields = struct.pack('<IiiHHIIiiII', header_size, w, h, 1, bits, 0, 0, 2835, 2835, len(table) // 4, 0)
    header = (fields + bytes(64))[:header_size]
    pixels = b''.join(pack_row(r, bits) for r in rows)
    dib = header + table + pixels
    return file_header(dib, header_size + len(table)) + dib


def runs(values):
    """[(value, count)] of equal neighbours."""
    out = []
    for v in values:
        if out and out[-1][0] == v:
            out[-1][1] += 1
        else:
            out.append([v, 1])
    return out


def encode_stretch(values, four):
    """Encoded runs for repeats, absolute runs for stretches of single pixels."""
    out = bytearray()
    pending = []

    def flush():
        while pending:
            part, pending[:] = pending[:255], pending[255:]
            if len(part) < 3:
                for v in part:
                    out.extend((1, (v << 4 | v) if four else v))
                continue
            if four:
                data = bytearray()
                for i in range(0, len(part), 2):
                    hi = part[i]
                    lo = part[i + 1] if i + 1 < len(part) else 0
                    data.append(hi << 4 | lo)
            else:
                data = bytearray(part)
            if len(data) % 2:
                data.append(0)
            out.extend((0, len(part)))
            out.extend(data)

    for v, n in runs(values):
        if n <= 2:
            pending.extend([v] * n)
            continue
        flush()
        while n:
            k = min(n, 255)
            out.extend((k, (v << 4 | v) if four else v))
            n -= k
    flush()
    return out


def rle_file(src, skip_rgb):
    return rle_picture(*read_bmp(src), skip_rgb)


def rle_picture(w, h, bits, table, rows, skip_rgb):
    four = bits == 4
    entries = [tuple(table[i + 2::-1][:3]) for i in range(0, len(table), 4)]
    skip = entries.index(skip_rgb)
    out = bytearray()
    x = y = 0  # the decoder's position
    last_painted = max((i for i, r in enumerate(rows) if any(v != skip for v in r)), default=-1)
    while y <= last_painted:
        r = rows[y]
        while x < w:
            if r[x] == skip:
                e = x
                while e < w and r[e] == skip:
                    e += 1
                if e == w:
                    break
                while x < e:  # delta right
                    k = min(e - x, 255)
                    out.extend((0, 2, k, 0))
                    x += k
            else:
                e = x
                while e < w and r[e] != skip:
                    e += 1
                out.extend(encode_stretch(r[x:e], four))
                x = e
        if y == last_painted:
            break
        # The rest of the row is skipped: move up with a delta when the next row starts
        # with at least as many skipped pixels, else end the line.
        nxt = rows[y + 1]
        lead = 0
        while lead < w and nxt[lead] == skip:
            lead += 1
        if x < w and lead >= x and lead - x <= 255 and lead < w:
            out.extend((0, 2, lead - x, 1))
            x = lead
        else:
            out.extend((0, 0))
            x = 0
        y += 1
    out.extend((0, 1))  # early when the top rows are all skipped
    compression = 2 if four else 1
    n = len(table) // 4
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, len(out), 2835, 2835, n, 0)
    dib = header + table + bytes(out)
    return file_header(dib, 40 + len(table)) + dib


def staircase():
    """A 4-bit picture on white that the skipping encoder has to code with deltas that
    go up a row, line ends, an absolute run and an early end of bitmap."""
    w, h = 64, 32
    table = bytes((255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0))  # white red blue black
    rows = [[0] * w for _ in range(h)]
    for y in range(11):  # dashes climbing to the right: each starts where the last one ended
        for x in range(6 * y, min(w, 6 * y + 4)):
            rows[y][x] = 1
    for y in range(11, 16):
        for x in range(20, 40):
            rows[y][x] = 2
    rows[13][22:30] = [1, 3, 2, 3, 1, 2, 1, 3]
    return w, h, 4, table, rows


def write_ppm(path, w, h, bits, table, rows):
    colours = [table[i:i + 3][::-1] for i in range(0, len(table), 4)]
    data = b''.join(colours[v] for r in reversed(rows) for v in r)
    open(path, 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + data)


def main():
    suite, out = sys.argv[1], sys.argv[2]
    for size in (16, 64):
        open(f'{out}/os2v2-{size}.bmp', 'wb').write(os2_file(f'{suite}/pal8.bmp', size))
    open(f'{out}/rle4-skips.bmp', 'wb').write(rle_file(f'{suite}/pal4.bmp', (0, 0, 0)))
    open(f'{out}/rle8-skips.bmp', 'wb').write(rle_file(f'{suite}/pal8.bmp', (255, 255, 255)))
    open(f'{out}/rle4-staircase.bmp', 'wb').write(rle_picture(*staircase(), (255, 255, 255)))
    write_ppm(f'{out}/rle4-staircase.ppm', *staircase())


main()

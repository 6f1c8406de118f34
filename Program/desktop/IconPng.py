#!/usr/bin/env python3
"""Writes the program's icon (a one-image .ico of 24-bit colour with its
transparency mask, as the skin art generator draws it) as an RGBA PNG for
the desktop's icon theme.

usage: IconPng.py <icon.ico> <icon.png>
"""
import struct
import sys
import zlib


def read_icon(path):
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count < 1:
        raise ValueError("not an icon file")
    size, offset = struct.unpack_from("<II", data, 6 + 8)
    header = struct.unpack_from("<IiiHHI", data, offset)
    header_size, width, double_height, _, bits, compression = header
    if bits != 24 or compression != 0:
        raise ValueError("only uncompressed 24-bit icons are read")
    height = double_height // 2
    colour_stride = (width * 3 + 3) & ~3
    mask_stride = ((width + 31) // 32) * 4
    colours = offset + header_size
    mask = colours + colour_stride * height
    rows = []
    for y in range(height):
        source = height - 1 - y  # bottom-up rows
        row = bytearray()
        for x in range(width):
            b, g, r = data[colours + source * colour_stride + x * 3:colours + source * colour_stride + x * 3 + 3]
            transparent = data[mask + source * mask_stride + x // 8] >> (7 - x % 8) & 1
            row += bytes((r, g, b, 0 if transparent else 255))
        rows.append(bytes(row))
    return width, height, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_png(sys.argv[2], *read_icon(sys.argv[1]))


if __name__ == "__main__":
    main()

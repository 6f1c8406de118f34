"""Screenshots of the X screen for the drive: `xwd -root` read into
pixels, written as PNG, and the checks the drive makes on them (the number
of distinct colours in a rectangle)."""
import array
import struct
import subprocess
import sys
import time
import zlib


class Shot:
    """The screen's pixels as 0xRRGGBB, rows `width` apart."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        return self.pixels[y * self.width + x]

    def colours(self, left, top, right, bottom):
        """The distinct colours in the rectangle (right and bottom excluded,
        clipped to the screen)."""
        left, top = max(0, left), max(0, top)
        right, bottom = min(self.width, right), min(self.height, bottom)
        seen = set()
        for y in range(top, bottom):
            seen.update(self.pixels[y * self.width + left:y * self.width + right])
        return seen

    def crop(self, left, top, right, bottom):
        left, top = max(0, left), max(0, top)
        right, bottom = min(self.width, right), min(self.height, bottom)
        rows = [self.pixels[y * self.width + left:y * self.width + right] for y in range(top, bottom)]
        return Shot(right - left, bottom - top, [p for row in rows for p in row])

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for p in self.pixels[y * self.width:(y + 1) * self.width]:
                raw += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b"")
        with open(path + ".partial", "wb") as out:
            out.write(data)
        import os
        os.replace(path + ".partial", path)


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift, mask


def read_xwd(data):
    """Reads an XWD dump of a TrueColor screen (xwd -root)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported xwd dump (version %d, format %d, %d bits)" % (version, pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    if (step, byte_order, bytes_per_line, red_mask, green_mask, blue_mask) == (4, 0, width * 4, 0xFF0000, 0xFF00, 0xFF):
        # The X server's usual layout (Xvfb's): each pixel the bytes B, G, R
        # and a pad, read as whole rows at once rather than pixel by pixel.
        body = bytearray(data[offset:offset + height * bytes_per_line])
        body[3::4] = bytes(len(body) // 4)
        pixels = array.array("I", bytes(body))
        if sys.byteorder == "big":
            pixels.byteswap()
        return Shot(width, height, pixels)
    if (step, byte_order, red_mask, green_mask, blue_mask) == (3, 0, 0xFF0000, 0xFF00, 0xFF):
        # Three bytes a pixel, B, G, R (the dump of a screen a program's
        # windows are drawn on): each row's bytes spread into whole pixels
        # at once rather than pixel by pixel.
        body = bytearray(width * height * 4)
        for y in range(height):
            row = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * 3]
            at = y * width * 4
            for byte in range(3):
                body[at + byte:at + width * 4:4] = row[byte::3]
        pixels = array.array("I", bytes(body))
        if sys.byteorder == "big":
            pixels.byteswap()
        return Shot(width, height, pixels)
    order = "<" if byte_order == 0 else ">"
    (rs, rm), (gs, gm), (bs, bm) = _shift(red_mask), _shift(green_mask), _shift(blue_mask)
    scale = lambda v, m: v * 255 // m if m else 0
    pixels = []
    for y in range(height):
        row = data[offset + y * bytes_per_line:offset + y * bytes_per_line + width * step]
        if step == 4:
            values = struct.unpack(order + "%dI" % width, row)
        else:
            values = [int.from_bytes(row[i:i + 3], "little" if byte_order == 0 else "big") for i in range(0, len(row), 3)]
        if (rm, gm, bm) == (255, 255, 255):
            pixels.extend(((v >> rs) & 255) << 16 | ((v >> gs) & 255) << 8 | ((v >> bs) & 255) for v in values)
        else:
            pixels.extend(scale((v >> rs) & rm, rm) << 16 | scale((v >> gs) & gm, gm) << 8 | scale((v >> bs) & bm, bm)
                          for v in values)
    return Shot(width, height, pixels)


def take_raw(env, attempts=5):
    """The whole screen now as xwd's dump. xwd fails now and then while the
    screen's mode or a window's mapping changes under it: it is asked again."""
    for attempt in range(attempts):
        done = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, timeout=30)
        if done.returncode == 0:
            return done.stdout
        time.sleep(0.2 * (attempt + 1))
    raise subprocess.CalledProcessError(done.returncode, done.args, done.stdout, done.stderr)


def take(env, attempts=5):
    """The whole screen now."""
    return read_xwd(take_raw(env, attempts))

#!/usr/bin/python3
"""Writes the application mark that the console window's title bar shows.

  /usr/bin/python3 tools/make_app_mark.py            rewrite assets/app_mark.png
  /usr/bin/python3 tools/make_app_mark.py --out FILE write the mark into FILE instead
  /usr/bin/python3 tools/make_app_mark.py --check    fail when the committed mark differs from what
                                                     this script writes, or breaks the rules the
                                                     program relies on

The mark is 48 x 48 pixels: a dark rounded tile in the console's ink colour holding two fanned
playing cards, a blue one behind and a white one in front with a red diamond pip. It is drawn
here from a few analytic shapes (rounded rectangles, rotated, and a diamond), each pixel averaged
over 8 x 8 samples. The file is 8-bit RGBA, not interlaced, with the chunks IHDR, IDAT and IEND
only, and is byte-for-byte reproducible. Only the standard library is needed.
"""
import math
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
MARK = ROOT / "assets" / "app_mark.png"

SIZE = 48
SAMPLES = 8  # per pixel and axis

INK_TOP = (0x47, 0x45, 0x3E)
INK_BOTTOM = (0x2A, 0x29, 0x24)
ACCENT = (0x1A, 0x6F, 0xC2)
ACCENT_LIGHT = (0x4B, 0x93, 0xD9)
CARD = (0xFF, 0xFF, 0xFF)
CARD_EDGE = (0xE6, 0xE5, 0xE1)
PIP = (0xC4, 0x35, 0x2F)


def rounded_rect_distance(x, y, half_w, half_h, radius):
    """Signed distance from (x, y), relative to the centre, to a rounded rectangle."""
    qx = abs(x) - (half_w - radius)
    qy = abs(y) - (half_h - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


class Card:
    """A card of the given size centred at (cx, cy), turned by `degrees` clockwise."""

    def __init__(self, cx, cy, width, height, radius, degrees):
        self.cx, self.cy = cx, cy
        self.half_w, self.half_h = width / 2, height / 2
        self.radius = radius
        turn = math.radians(degrees)
        self.cos, self.sin = math.cos(turn), math.sin(turn)

    def local(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        return dx * self.cos + dy * self.sin, -dx * self.sin + dy * self.cos

    def distance(self, x, y, shrink=0.0):
        lx, ly = self.local(x, y)
        return rounded_rect_distance(lx, ly, self.half_w - shrink, self.half_h - shrink,
                                     max(self.radius - shrink, 0.0))


BACK = Card(18.0, 23.5, 18.0, 26.0, 3.5, -15.0)
FRONT = Card(29.5, 24.5, 18.0, 26.0, 3.5, 10.0)


def colour_at(x, y):
    """The straight-alpha colour (r, g, b, a) of the mark at one sample point."""
    if rounded_rect_distance(x - SIZE / 2, y - SIZE / 2, SIZE / 2, SIZE / 2, 11.0) > 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = y / SIZE
    colour = [INK_TOP[i] + (INK_BOTTOM[i] - INK_TOP[i]) * t for i in range(3)]

    def over(rgb, alpha=1.0):
        for i in range(3):
            colour[i] = colour[i] * (1 - alpha) + rgb[i] * alpha

    if BACK.distance(x, y) <= 0:
        over(ACCENT)
        # A lighter inner frame, as printed on a card's back.
        inner = BACK.distance(x, y, shrink=2.4)
        if -0.9 <= inner <= 0:
            over(ACCENT_LIGHT)
    # The front card's shadow falls on whatever lies beneath it.
    shadow = FRONT.distance(x - 0.6, y - 1.4)
    if shadow <= 1.2:
        over((0, 0, 0), 0.32 * min(1.0, (1.2 - shadow) / 2.4))
    if FRONT.distance(x, y) <= 0:
        over(CARD_EDGE if FRONT.distance(x, y) > -0.7 else CARD)
        lx, ly = FRONT.local(x, y)
        if abs(lx) / 5.2 + abs(ly) / 7.4 <= 1:
            over(PIP)
    return (colour[0], colour[1], colour[2], 255.0)


def pixels():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            sums = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    sums[0] += r * a
                    sums[1] += g * a
                    sums[2] += b * a
                    sums[3] += a
            count = SAMPLES * SAMPLES
            alpha = sums[3] / count
            if sums[3] > 0:
                rgb = [round(sums[i] / sums[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha)])
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def build():
    raw = b"".join(b"\x00" + row for row in pixels())
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def problems_of(data):
    """What breaks the rules the program relies on: size, pixel format and chunk list."""
    found = []
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return ["not a PNG file"]
    kinds, pos = [], 8
    while pos + 8 <= len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kinds.append(data[pos + 4:pos + 8])
        if kinds[-1] == b"IHDR":
            w, h, depth, colour_type, _, _, interlace = struct.unpack(
                ">IIBBBBB", data[pos + 8:pos + 21])
            if (w, h) != (SIZE, SIZE):
                found.append("size %dx%d, not %dx%d" % (w, h, SIZE, SIZE))
            if (depth, colour_type, interlace) != (8, 6, 0):
                found.append("not 8-bit RGBA without interlacing")
        pos += 12 + length
    if kinds != [b"IHDR", b"IDAT", b"IEND"]:
        found.append("chunks " + " ".join(k.decode("latin-1") for k in kinds))
    return found


def main(argv):
    if argv == ["--check"]:
        rel = str(MARK.relative_to(ROOT))
        if not MARK.is_file():
            print("missing: " + rel)
            return 1
        data = MARK.read_bytes()
        broken = [rel + ": " + p for p in problems_of(data)]
        for line in broken:
            print(line)
        stale = data != build()
        if stale:
            print("out of date (run /usr/bin/python3 tools/make_app_mark.py): " + rel)
        if stale or broken:
            return 1
        print("application mark up to date")
        return 0
    if len(argv) == 2 and argv[0] == "--out":
        target = pathlib.Path(argv[1])
    elif not argv:
        target = MARK
    else:
        print(__doc__)
        return 2
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(build())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""PNG files with the standard library only: writing 8-bit RGB or RGBA pictures, and reading the
8-bit RGB and RGBA files that the probe and Qt write (every row filter, no interlacing)."""

import struct
import zlib


class Picture:
    """An 8-bit picture: `pixels` holds `channels` bytes per pixel, rows top to bottom."""

    def __init__(self, width, height, channels=3, pixels=None, fill=(0, 0, 0)):
        self.width = width
        self.height = height
        self.channels = channels
        if pixels is None:
            pixels = bytearray(bytes(fill[:channels]) * (width * height))
        self.pixels = pixels

    def pixel(self, x, y):
        at = (y * self.width + x) * self.channels
        return tuple(self.pixels[at:at + self.channels])

    def set_pixel(self, x, y, colour):
        at = (y * self.width + x) * self.channels
        self.pixels[at:at + self.channels] = bytes(colour[:self.channels])

    def fill_rect(self, x, y, width, height, colour):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return
        row = bytes(colour[:self.channels]) * (x1 - x0)
        for yy in range(y0, y1):
            at = (yy * self.width + x0) * self.channels
            self.pixels[at:at + len(row)] = row

    def crop(self, x, y, width, height):
        out = Picture(width, height, self.channels)
        for yy in range(height):
            start = ((y + yy) * self.width + x) * self.channels
            out.pixels[yy * width * self.channels:(yy + 1) * width * self.channels] = \
                self.pixels[start:start + width * self.channels]
        return out

    def mean(self, x=0, y=0, width=None, height=None):
        """The mean of each channel over a rectangle (the whole picture by default)."""
        width = self.width - x if width is None else width
        height = self.height - y if height is None else height
        sums = [0] * self.channels
        for yy in range(y, y + height):
            start = (yy * self.width + x) * self.channels
            row = self.pixels[start:start + width * self.channels]
            for c in range(self.channels):
                sums[c] += sum(row[c::self.channels])
        count = max(1, width * height)
        return tuple(s / count for s in sums)


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def encode(picture):
    colour_type = {3: 2, 4: 6}[picture.channels]
    stride = picture.width * picture.channels
    raw = bytearray()
    for y in range(picture.height):
        raw.append(0)
        raw += picture.pixels[y * stride:(y + 1) * stride]
    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) +
            _chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + _chunk(b"IEND", b""))


def write(path, picture):
    with open(path, "wb") as out:
        out.write(encode(picture))
    return path


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at = 8
    header = None
    idat = bytearray()
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG file without a header")
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError("only 8-bit RGB and RGBA PNG files without interlacing are read here")
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(bytes(idat))
    pixels = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 0xFF
        pixels[y * stride:(y + 1) * stride] = line
        previous = line
    return Picture(width, height, channels, pixels)


def read(path):
    with open(path, "rb") as source:
        return decode(source.read())

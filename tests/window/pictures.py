"""Pictures of windows: read from xwd's output or from the PNG files this package writes,
kept as 8-bit RGB rows, written as PNG."""
import struct
import zlib


class Picture:
    def __init__(self, width, height, pixels):
        self.width, self.height = width, height
        # Three bytes a pixel, rows one after another.
        self.pixels = bytearray(pixels)

    @classmethod
    def from_xwd(cls, data):
        h = struct.unpack(">25I", data[:100])
        width, height, bpp, line, order, colours = h[4], h[5], h[11], h[12], h[7], h[19]
        step = bpp // 8
        pixels = data[h[0] + colours * 12:]
        if len(pixels) < line * height:
            raise ValueError("a picture cut short")
        out = bytearray(width * height * 3)
        at = (2, 1, 0) if order == 0 else (step - 3, step - 2, step - 1)
        for y in range(height):
            row = pixels[y * line: y * line + width * step]
            for k, a in enumerate(at):
                out[y * width * 3 + k:(y + 1) * width * 3:3] = row[a::step]
        return cls(width, height, out)

    @classmethod
    def from_png(cls, data):
        """A PNG of 8-bit RGB or grey (any filters), as kept here or made by the tools."""
        width, height, values = read_png(data)
        if len(values) == width * height:
            values = bytes(v for v in values for _ in range(3))
        return cls(width, height, values)

    @classmethod
    def load(cls, path):
        data = open(path, "rb").read()
        return cls.from_png(data) if data[:8] == PNG_SIGNATURE else cls.from_xwd(data)

    @classmethod
    def painted(cls, width, height, colour):
        """A picture whose pixel (x, y) is colour(x, y); rows that repeat are made once when
        colour has a row_key(y)."""
        rows, key = {}, getattr(colour, "row_key", lambda y: y)
        out = bytearray()
        for y in range(height):
            k = key(y)
            if k not in rows:
                rows[k] = bytes(v for x in range(width) for v in colour(x, y))
            out += rows[k]
        return cls(width, height, out)

    def rgb(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def paint(self, x, y, c):
        at = (y * self.width + x) * 3
        self.pixels[at:at + 3] = bytes(c)

    def copy(self):
        return Picture(self.width, self.height, self.pixels)

    def save(self, path):
        line = self.width * 3
        rows = b"".join(b"\0" + self.pixels[y * line:(y + 1) * line] for y in range(self.height))
        open(path, "wb").write(PNG_SIGNATURE + _chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                               + _chunk(b"IDAT", zlib.compress(rows, 1)) + _chunk(b"IEND", b""))


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def grey_png(width, height, values):
    """An 8-bit grey PNG of the values, rows one after another."""
    rows = b"".join(b"\0" + values[y * width:(y + 1) * width] for y in range(height))
    return (PNG_SIGNATURE + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(rows)) + _chunk(b"IEND", b""))


def read_png(data):
    """Width, height and the values (one byte a channel) of an 8-bit grey or RGB PNG."""
    at, idat = 8, b""
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", data[at + 8:at + 18])
            if depth != 8 or colour_type not in (0, 2):
                raise ValueError(f"a PNG neither 8-bit grey nor RGB ({depth}, {colour_type})")
            channels = 1 if colour_type == 0 else 3
        elif kind == b"IDAT":
            idat += data[at + 8:at + 8 + size]
        at += size + 12
    raw, line = zlib.decompress(idat), width * channels
    out, above = bytearray(), bytes(line)
    for y in range(height):
        kind, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        if kind:
            for x in range(line):
                a, b = row[x - channels] if x >= channels else 0, above[x]
                c = above[x - channels] if x >= channels else 0
                if kind == 1: row[x] = (row[x] + a) & 255
                elif kind == 2: row[x] = (row[x] + b) & 255
                elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
                elif kind == 4:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        above = row
    return width, height, bytes(out)

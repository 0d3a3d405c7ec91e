#!/usr/bin/env python3
"""Draws LumbaConfig's icon and writes LumbaConfig.ico beside this script.

The icon group holds thirteen images: 48, 32, 24 and 16 pixels at 4 and at 8 bits
per pixel, and 256, 48, 32, 24 and 16 pixels at 32 bits per pixel (the 256 one as PNG,
the others as bitmaps with their transparency mask). The picture, a payment card on a
blue tile, is drawn from shapes, so the file comes out the same on every run.
"""

import os
import struct
import zlib

SAMPLES = 4  # per pixel and axis


def rounded_box(u, v, left, top, right, bottom, radius):
    """True when (u, v) lies inside the rectangle with rounded corners."""
    if u < left or u > right or v < top or v > bottom:
        return False
    cu = min(max(u, left + radius), right - radius)
    cv = min(max(v, top + radius), bottom - radius)
    return (u - cu) ** 2 + (v - cv) ** 2 <= radius ** 2


def colour_at(u, v):
    """The picture's colour (r, g, b, a) at a point of the unit square."""
    if not rounded_box(u, v, 0.03, 0.03, 0.97, 0.97, 0.18):
        return (0, 0, 0, 0)
    # Card: white, a dark stripe, a gold chip.
    if rounded_box(u, v, 0.14, 0.26, 0.86, 0.74, 0.07):
        if 0.34 <= v <= 0.44:
            return (40, 48, 60, 255)
        if rounded_box(u, v, 0.22, 0.52, 0.38, 0.65, 0.02):
            return (232, 178, 38, 255)
        if 0.46 <= u <= 0.78 and 0.57 <= v <= 0.61:
            return (150, 160, 175, 255)
        return (250, 250, 250, 255)
    shade = v
    return (int(26 + 30 * shade), int(86 + 60 * shade), int(168 + 50 * shade), 255)


def render(size):
    """Rows of (r, g, b, a) from the top, each pixel the mean of its samples."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (SAMPLES * SAMPLES)
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / total[3])) for c in total[:3]) + (int(round(alpha)),))
        rows.append(row)
    return rows


# Windows' sixteen standard colours.
PALETTE_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
    (0, 255, 255), (255, 255, 255),
]
# A 6x6x6 colour cube and a ramp of greys.
PALETTE_256 = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE_256 += [(int(i * 255 / 39),) * 3 for i in range(40)]


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))


def bitmap_image(rows, bits):
    """A DIB as an .ico holds it: header with twice the height, palette, colours and
    mask from the bottom row up."""
    size = len(rows)
    palette = PALETTE_16 if bits == 4 else PALETTE_256 if bits == 8 else []
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette), 0)
    data = bytearray(header)
    for r, g, b in palette:
        data += bytes((b, g, r, 0))
    colour_stride = (size * bits + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(colour_stride)
        mask_line = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            transparent = a < 128
            if transparent:
                mask_line[x // 8] |= 0x80 >> (x % 8)
            if bits == 32:
                line[x * 4:x * 4 + 4] = bytes((b, g, r, a))
            elif bits == 8:
                line[x] = 0 if transparent else nearest(palette, (r, g, b))
            else:
                index = 0 if transparent else nearest(palette, (r, g, b))
                line[x // 2] |= index << (0 if x % 2 else 4)
        colours += line
        mask += mask_line
    return bytes(data + colours + mask)


def png_image(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    layout = [(s, 4) for s in (48, 32, 24, 16)] + [(s, 8) for s in (48, 32, 24, 16)]
    layout += [(s, 32) for s in (256, 48, 32, 24, 16)]
    rendered = {}
    images = []
    for size, bits in layout:
        rows = rendered.setdefault(size, render(size))
        images.append(png_image(rows) if size == 256 else bitmap_image(rows, bits))
    directory = struct.pack("<HHH", 0, 1, len(layout))
    offset = 6 + 16 * len(layout)
    for (size, bits), image in zip(layout, images):
        colours = 16 if bits == 4 else 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(image), offset)
        offset += len(image)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "LumbaConfig.ico")
    with open(path, "wb") as file:
        file.write(directory + b"".join(images))


if __name__ == "__main__":
    main()

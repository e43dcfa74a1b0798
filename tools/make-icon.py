#!/usr/bin/env python3
"""Draws the setup's icon: a computer with an installation disc in front of it.

Writes one .ico file with four images, in this order: 16x16 at 4 bits per pixel, 16x16 at
8 bits, 32x32 at 4 bits, 32x32 at 8 bits. The picture is described once, in a 32-unit square,
and sampled at each size; each pixel takes the nearest colour of the image's palette.
"""
import math
import struct
import sys

# The sixteen colours of the standard 4-bit palette, in their usual order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def palette256():
    colours = list(VGA16)
    steps = [0, 51, 102, 153, 204, 255]
    for r in steps:
        for g in steps:
            for b in steps:
                colours.append((r, g, b))
    while len(colours) < 256:
        level = int((len(colours) - 232) * 255 / 23)
        colours.append((level, level, level))
    return colours[:256]


def hue(angle):
    """A soft rainbow for the disc's shine, by angle around its centre."""
    h = (angle / (2 * math.pi)) % 1.0
    r = 0.5 + 0.5 * math.cos(2 * math.pi * (h - 0.0))
    g = 0.5 + 0.5 * math.cos(2 * math.pi * (h - 0.33))
    b = 0.5 + 0.5 * math.cos(2 * math.pi * (h - 0.67))
    return tuple(int(150 + 105 * c) for c in (r, g, b))


def computer(u, v):
    """The monitor on its stand; None where the picture is transparent."""
    if 2 <= u < 27 and 1 <= v < 20:
        if u < 3 or u >= 26 or v < 2 or v >= 19:
            return (0, 0, 0)
        if 4.5 <= u < 24.5 and 3.5 <= v < 16.5:
            # The screen: dark blue at the top, lighter towards the bottom.
            t = (v - 3.5) / 13.0
            return (0, int(40 + 60 * t), int(128 + 127 * t))
        return (192, 192, 192)
    if 11 <= u < 18 and 20 <= v < 23:
        return (128, 128, 128)
    if 6 <= u < 23 and 23 <= v < 26:
        if v >= 25 or u < 7 or u >= 22:
            return (0, 0, 0)
        return (192, 192, 192)
    return None


def picture(u, v):
    cx, cy, outer, hole = 22.0, 22.5, 9.0, 2.0
    d = math.hypot(u - cx, v - cy)
    if d < outer:
        if d < hole:
            return computer(u, v)
        if d >= outer - 1.2 or d < hole + 1.0:
            return (64, 64, 64)
        return hue(math.atan2(v - cy, u - cx))
    return computer(u, v)


def nearest(colour, palette):
    best, best_distance = 0, None
    for index, (r, g, b) in enumerate(palette):
        distance = (r - colour[0]) ** 2 + (g - colour[1]) ** 2 + (b - colour[2]) ** 2
        if best_distance is None or distance < best_distance:
            best, best_distance = index, distance
    return best


def image(size, bits):
    palette = VGA16 if bits == 4 else palette256()
    scale = 32.0 / size
    indices, transparent = [], []
    for y in range(size):
        row_i, row_t = [], []
        for x in range(size):
            colour = picture((x + 0.5) * scale, (y + 0.5) * scale)
            row_t.append(colour is None)
            row_i.append(0 if colour is None else nearest(colour, palette))
        indices.append(row_i)
        transparent.append(row_t)

    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    colour_table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    xor_rows = []
    for row in reversed(indices):  # bottom-up
        if bits == 4:
            data = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        else:
            data = bytes(row)
        xor_rows.append(data + b'\0' * ((-len(data)) % 4))
    and_rows = []
    for row in reversed(transparent):
        value = 0
        for i, t in enumerate(row):
            if t:
                value |= 1 << (size - 1 - i)
        data = value.to_bytes(size // 8, 'big')
        and_rows.append(data + b'\0' * ((-len(data)) % 4))
    body = b''.join(xor_rows) + b''.join(and_rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, len(body), 0, 0, 0, 0)
    return header + colour_table + body


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make-icon.py OUTPUT.ico')
    formats = [(16, 4), (16, 8), (32, 4), (32, 8)]
    images = [image(size, bits) for size, bits in formats]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits), data in zip(formats, images):
        colours = 16 if bits == 4 else 0
        out += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Draws Twinmirror's icon (icon group 101) and writes it as res/app.ico.

The picture: a yellow folder (the source) behind a blue folder (its mirror, the
destination), with a green arrow from the first into the second.

The file holds the one image the program uses: 32 x 32
pixels, 8 bits per pixel with a 256-entry palette. Layout of the .ico:
ICONDIR (6 bytes), one ICONDIRENTRY (16 bytes), then the image: a
BITMAPINFOHEADER whose height is doubled (XOR bitmap plus AND mask), the
palette of 256 RGBQUADs, the XOR bitmap (one byte per pixel, rows bottom-up)
and the AND mask (one bit per pixel, 1 = transparent, rows bottom-up, each row
padded to 4 bytes). Transparent pixels are palette index 0 (black) in the XOR
bitmap, as the AND/XOR drawing needs.

Standard library only; the output is the same bytes on every run.
Usage: make_icon.py [output.ico]   (default: app.ico beside this script)
"""

import os
import struct
import sys

SIZE = 32

# Palette indices. Index 0 is black and also stands for "transparent".
TRANSPARENT = 0
OUTLINE = 1
YELLOW = 2
YELLOW_DARK = 3
YELLOW_LIGHT = 4
BLUE = 5
BLUE_DARK = 6
BLUE_LIGHT = 7
GREEN = 8
GREEN_DARK = 9

COLOURS = {  # index: (red, green, blue)
    TRANSPARENT: (0, 0, 0),
    OUTLINE: (48, 48, 48),
    YELLOW: (240, 196, 64),
    YELLOW_DARK: (184, 136, 24),
    YELLOW_LIGHT: (255, 228, 128),
    BLUE: (64, 128, 224),
    BLUE_DARK: (24, 72, 160),
    BLUE_LIGHT: (136, 184, 248),
    GREEN: (48, 176, 72),
    GREEN_DARK: (16, 112, 40),
}


def palette():
    """256 RGBQUADs (blue, green, red, reserved); unused entries are black."""
    out = bytearray()
    for i in range(256):
        r, g, b = COLOURS.get(i, (0, 0, 0))
        out += struct.pack("<BBBB", b, g, r, 0)
    return bytes(out)


def fill(pixels, x0, y0, x1, y1, colour):
    """Fills the rectangle x0..x1, y0..y1 (inclusive, top-down rows)."""
    for y in range(max(y0, 0), min(y1, SIZE - 1) + 1):
        for x in range(max(x0, 0), min(x1, SIZE - 1) + 1):
            pixels[y][x] = colour


def frame(pixels, x0, y0, x1, y1, colour):
    """Draws the one-pixel border of the rectangle x0..x1, y0..y1."""
    fill(pixels, x0, y0, x1, y0, colour)
    fill(pixels, x0, y1, x1, y1, colour)
    fill(pixels, x0, y0, x0, y1, colour)
    fill(pixels, x1, y0, x1, y1, colour)


def folder(pixels, x0, y0, w, h, body, dark, light):
    """A folder: a tab on the top left, a back panel and a lighter front flap."""
    tab_w = w * 2 // 5
    # Tab.
    fill(pixels, x0, y0, x0 + tab_w, y0 + 3, dark)
    frame(pixels, x0, y0, x0 + tab_w, y0 + 3, OUTLINE)
    # Back panel.
    fill(pixels, x0, y0 + 2, x0 + w - 1, y0 + h - 1, dark)
    frame(pixels, x0, y0 + 2, x0 + w - 1, y0 + h - 1, OUTLINE)
    # Front flap, with a highlight along its top edge.
    fill(pixels, x0 + 1, y0 + 5, x0 + w - 2, y0 + h - 2, body)
    fill(pixels, x0 + 1, y0 + 5, x0 + w - 2, y0 + 5, light)
    fill(pixels, x0, y0 + 4, x0 + w - 1, y0 + 4, OUTLINE)


def arrow(pixels, x0, y, length):
    """A right-pointing arrow: a shaft of 3 rows and a head of 9 rows."""
    head = 4
    shaft_end = x0 + length - head
    fill(pixels, x0, y - 2, shaft_end, y + 2, OUTLINE)
    fill(pixels, x0 + 1, y - 1, shaft_end, y + 1, GREEN)
    for i in range(head + 1):
        half = head - i
        x = shaft_end + i
        fill(pixels, x, y - half - 1, x, y + half + 1, OUTLINE)
        if half > 0:
            fill(pixels, x, y - half, x, y + half, GREEN if i < head - 1 else GREEN_DARK)
    fill(pixels, x0 + 1, y + 1, shaft_end, y + 1, GREEN_DARK)


def draw():
    """The picture as 32 rows (top first) of 32 palette indices."""
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    folder(pixels, 1, 2, 19, 16, YELLOW, YELLOW_DARK, YELLOW_LIGHT)
    folder(pixels, 11, 13, 20, 17, BLUE, BLUE_DARK, BLUE_LIGHT)
    arrow(pixels, 3, 22, 15)
    return pixels


def icon_bytes(pixels):
    """The complete .ico file for one 32 x 32, 8-bit image."""
    xor = bytearray()
    mask = bytearray()
    row_mask_bytes = ((SIZE + 31) // 32) * 4
    for y in reversed(range(SIZE)):  # bottom-up
        row = pixels[y]
        xor += bytes(row)  # 32 bytes per row: already a multiple of 4
        bits = bytearray(row_mask_bytes)
        for x, index in enumerate(row):
            if index == TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    pal = palette()
    header = struct.pack(
        "<IiiHHIIiiII",
        40,            # biSize
        SIZE,          # biWidth
        SIZE * 2,      # biHeight: XOR bitmap and AND mask
        1,             # biPlanes
        8,             # biBitCount
        0,             # biCompression: BI_RGB
        len(xor) + len(mask),  # biSizeImage
        0, 0,          # biXPelsPerMeter, biYPelsPerMeter
        0,             # biClrUsed: 0 = all 256 entries
        0,             # biClrImportant
    )
    image = header + pal + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 = icon, 1 image
    entry = struct.pack(
        "<BBBBHHII",
        SIZE, SIZE,    # width, height
        0,             # colour count: 0 for 256 colours or more
        0,             # reserved
        1,             # planes
        8,             # bits per pixel
        len(image),    # bytes in the image
        6 + 16,        # offset of the image
    )
    return icondir + entry + image


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "app.ico")
    data = icon_bytes(draw())
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

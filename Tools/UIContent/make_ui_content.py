#!/usr/bin/env python3
"""Writes the engine's own user-interface images: the shared UI texture, the drop-down arrow
images and the one bitmap font of the widgets and the performance overlay ("Fonts/Edit.met"
and its glyph texture; the widgets' "Fonts/edit.met" finds it by the case-insensitive lookup). Run from anywhere; the files go to Content/ beside this folder's parent."""
import os
import struct
import zlib

from glyphs import GLYPHS

CONTENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Content")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png)


def framed(x, y, left, top, size, border, fill):
    """A square of the size at (left, top): a one-texel border round a fill."""
    inside_x = left < x < left + size - 1
    inside_y = top < y < top + size - 1
    return fill if inside_x and inside_y else border


# Where each widget part lies in the shared texture, in pixels (x, y, width, height), and what
# it looks like.
def ui_texel(x, y):
    transparent = (0, 0, 0, 0)
    if 0 <= x < 16 and 16 <= y < 32:  # button, released
        return framed(x, y, 0, 16, 16, (235, 235, 240, 255), (170, 175, 190, 255))
    if 16 <= x < 32 and 16 <= y < 32:  # button, pushed
        return framed(x, y, 16, 16, 16, (60, 60, 80, 255), (110, 115, 140, 255))
    if 16 <= x < 32 and 0 <= y < 16:  # slider thumb
        return framed(x, y, 16, 0, 16, (20, 40, 110, 255), (60, 110, 220, 255))
    if 0 <= x < 3 and 32 <= y < 35:  # edit and list frame
        return framed(x, y, 0, 32, 3, (60, 60, 60, 255), (255, 255, 255, 255))
    if 4 <= x < 8 and 32 <= y < 36:  # caret
        return (0, 0, 0, 255)
    if 16 <= x < 22 and 32 <= y < 38:  # slider track
        return framed(x, y, 16, 32, 6, (50, 50, 50, 255), (130, 130, 130, 255))
    if 32 <= x < 48 and 0 <= y < 16:  # selection highlight, with a margin for the filter
        return (40, 80, 200, 255)
    return transparent


def arrow(fill, mark):
    def texel(x, y):
        # A triangle pointing down in the middle of a 16 x 16 button.
        if 5 <= y <= 10 and abs(x - 7.5) <= (10 - y) * 0.9:
            return mark
        return fill if 0 < x < 15 and 0 < y < 15 else (40, 40, 50, 255)

    return texel


CELL_W, CELL_H, SCALE, COLUMNS = 12, 16, 2, 16
FIRST_CODE = 32


def font_texel(x, y):
    if x >= COLUMNS * CELL_W:
        return (0, 0, 0, 0)
    index = (y // CELL_H) * COLUMNS + x // CELL_W
    code = FIRST_CODE + index
    if code > 126:
        return (0, 0, 0, 0)
    rows = GLYPHS[chr(code)].split()
    gx = (x % CELL_W) // SCALE
    gy = (y % CELL_H) // SCALE
    lit = gx < 5 and gy < 7 and rows[gy][gx] == "1"
    return (255, 255, 255, 255) if lit else (255, 255, 255, 0)


def main():
    write_png(os.path.join(CONTENT, "UI", "UI.png"), 64, 64, ui_texel)
    buttons = os.path.join(CONTENT, "UI", "Buttons")
    write_png(os.path.join(buttons, "UI_ArrowDown_Up.png"), 16, 16, arrow((170, 175, 190, 255), (0, 0, 0, 255)))
    write_png(os.path.join(buttons, "UI_ArrowDown_Dn.png"), 16, 16, arrow((110, 115, 140, 255), (255, 255, 255, 255)))
    write_png(os.path.join(buttons, "UI_ArrowDown_Ov.png"), 16, 16, arrow((200, 200, 200, 255), (120, 120, 120, 255)))
    write_png(os.path.join(CONTENT, "Fonts", "Edit.png"), 256, 128, font_texel)
    lines = ["METRICS1", "Edit.png", "0"]
    for code in range(FIRST_CODE, 127):
        index = code - FIRST_CODE
        left = (index % COLUMNS) * CELL_W
        top = (index // COLUMNS) * CELL_H
        lines.append("%d %d %d %d %d" % (code, left, top, left + CELL_W, top + CELL_H))
    with open(os.path.join(CONTENT, "Fonts", "Edit.met"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

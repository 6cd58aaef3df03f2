#!/usr/bin/env python3
"""Draws the engine's own small assets into Content/: the splash image, the program's icon and
pointer, the user-interface images, the particle sprites, the Direct3D 9 renderer's effect images and a few model files (the bitmap font comes from
Tools/UIContent/make_ui_content.py). Everything is drawn here from numbers; run it again after changing it:

    Tools/ContentArt/make-content-art.py [content folder]
"""
import base64
import json
import math
import os
import struct
import sys
import zlib

# A 5 x 7 font of our own for the codes 32 to 126: seven rows of five bits per glyph.
GLYPHS = [
    (0, 0, 0, 0, 0, 0, 0), (4, 4, 4, 4, 4, 0, 4), (10, 10, 0, 0, 0, 0, 0), (10, 10, 31, 10, 31, 10, 10),
    (4, 15, 20, 14, 5, 30, 4), (24, 25, 2, 4, 8, 19, 3), (12, 18, 20, 8, 21, 18, 13), (4, 4, 0, 0, 0, 0, 0),
    (2, 4, 8, 8, 8, 4, 2), (8, 4, 2, 2, 2, 4, 8), (0, 4, 21, 14, 21, 4, 0), (0, 4, 4, 31, 4, 4, 0),
    (0, 0, 0, 0, 12, 4, 8), (0, 0, 0, 31, 0, 0, 0), (0, 0, 0, 0, 0, 12, 12), (0, 1, 2, 4, 8, 16, 0),
    (14, 17, 19, 21, 25, 17, 14), (4, 12, 4, 4, 4, 4, 14), (14, 17, 1, 2, 4, 8, 31), (31, 2, 4, 2, 1, 17, 14),
    (2, 6, 10, 18, 31, 2, 2), (31, 16, 30, 1, 1, 17, 14), (6, 8, 16, 30, 17, 17, 14), (31, 1, 2, 4, 8, 8, 8),
    (14, 17, 17, 14, 17, 17, 14), (14, 17, 17, 15, 1, 2, 12), (0, 12, 12, 0, 12, 12, 0), (0, 12, 12, 0, 12, 4, 8),
    (2, 4, 8, 16, 8, 4, 2), (0, 0, 31, 0, 31, 0, 0), (8, 4, 2, 1, 2, 4, 8), (14, 17, 1, 2, 4, 0, 4),
    (14, 17, 1, 13, 21, 21, 14), (14, 17, 17, 17, 31, 17, 17), (30, 17, 17, 30, 17, 17, 30),
    (14, 17, 16, 16, 16, 17, 14), (28, 18, 17, 17, 17, 18, 28), (31, 16, 16, 30, 16, 16, 31),
    (31, 16, 16, 30, 16, 16, 16), (14, 17, 16, 23, 17, 17, 15), (17, 17, 17, 31, 17, 17, 17),
    (14, 4, 4, 4, 4, 4, 14), (7, 2, 2, 2, 2, 18, 12), (17, 18, 20, 24, 20, 18, 17), (16, 16, 16, 16, 16, 16, 31),
    (17, 27, 21, 21, 17, 17, 17), (17, 17, 25, 21, 19, 17, 17), (14, 17, 17, 17, 17, 17, 14),
    (30, 17, 17, 30, 16, 16, 16), (14, 17, 17, 17, 21, 18, 13), (30, 17, 17, 30, 20, 18, 17),
    (15, 16, 16, 14, 1, 1, 30), (31, 4, 4, 4, 4, 4, 4), (17, 17, 17, 17, 17, 17, 14), (17, 17, 17, 17, 17, 10, 4),
    (17, 17, 17, 21, 21, 21, 10), (17, 17, 10, 4, 10, 17, 17), (17, 17, 17, 10, 4, 4, 4), (31, 1, 2, 4, 8, 16, 31),
    (14, 8, 8, 8, 8, 8, 14), (0, 16, 8, 4, 2, 1, 0), (14, 2, 2, 2, 2, 2, 14), (4, 10, 17, 0, 0, 0, 0),
    (0, 0, 0, 0, 0, 0, 31), (8, 4, 2, 0, 0, 0, 0), (0, 0, 14, 1, 15, 17, 15), (16, 16, 22, 25, 17, 17, 30),
    (0, 0, 14, 16, 16, 17, 14), (1, 1, 13, 19, 17, 17, 15), (0, 0, 14, 17, 31, 16, 14), (6, 9, 8, 28, 8, 8, 8),
    (0, 15, 17, 17, 15, 1, 14), (16, 16, 22, 25, 17, 17, 17), (4, 0, 12, 4, 4, 4, 14), (2, 0, 6, 2, 2, 18, 12),
    (16, 16, 18, 20, 24, 20, 18), (12, 4, 4, 4, 4, 4, 14), (0, 0, 26, 21, 21, 17, 17), (0, 0, 22, 25, 17, 17, 17),
    (0, 0, 14, 17, 17, 17, 14), (0, 0, 30, 17, 30, 16, 16), (0, 0, 13, 19, 15, 1, 1), (0, 0, 22, 25, 16, 16, 16),
    (0, 0, 14, 16, 14, 1, 30), (8, 8, 28, 8, 8, 9, 6), (0, 0, 17, 17, 17, 19, 13), (0, 0, 17, 17, 17, 10, 4),
    (0, 0, 17, 17, 21, 21, 10), (0, 0, 17, 10, 4, 10, 17), (0, 0, 17, 17, 15, 1, 14), (0, 0, 31, 2, 4, 8, 31),
    (2, 4, 4, 8, 4, 4, 2), (4, 4, 4, 4, 4, 4, 4), (8, 4, 4, 2, 4, 4, 8), (0, 0, 8, 21, 2, 0, 0),
]
FIRST_CODE = 32
CELL_W, CELL_H, PER_ROW = 6, 10, 16


class Picture:
    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [list(colour) for _ in range(width * height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(colour)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def blend(self, x, y, colour, amount):
        if 0 <= x < self.width and 0 <= y < self.height:
            p = self.get(x, y)
            for i in range(3):
                p[i] = int(p[i] + (colour[i] - p[i]) * amount)

    def png(self, path):
        rows = b"".join(b"\0" + bytes(c for p in self.pixels[y * self.width:(y + 1) * self.width] for c in p)
                        for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        write(path, b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
              chunk(b"IEND", b""))

    def bmp(self, path):
        row_bytes = (self.width * 3 + 3) // 4 * 4
        body = b""
        for y in reversed(range(self.height)):
            row = bytes(c for p in self.pixels[y * self.width:(y + 1) * self.width] for c in (p[2], p[1], p[0]))
            body += row + b"\0" * (row_bytes - len(row))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
        write(path, header + info + body)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def draw_text(picture, text, x, y, scale, colour):
    for ch in text:
        rows = GLYPHS[ord(ch) - FIRST_CODE]
        for r, bits in enumerate(rows):
            for c in range(5):
                if bits & (16 >> c):
                    for dy in range(scale):
                        for dx in range(scale):
                            picture.set(x + c * scale + dx, y + r * scale + dy, colour)
        x += CELL_W * scale


def round_sprite(size, colour, hardness):
    sprite = Picture(size, size)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2)
            alpha = max(0.0, 1.0 - d) ** hardness
            sprite.set(x, y, colour + (int(255 * alpha),))
    return sprite


def user_interface(folder):
    Picture(4, 4, (255, 255, 255, 255)).png(os.path.join(folder, "UI", "white.png"))
    bar = Picture(8, 8)
    for y in range(8):
        shade = 255 - abs(y - 3) * 18
        for x in range(8):
            bar.set(x, y, (shade, shade, shade, 255))
    bar.png(os.path.join(folder, "UI", "perform.png"))
    Picture(8, 8, (0, 0, 0, 255)).png(os.path.join(folder, "UI", "Shadow.png"))
    mask = Picture(64, 64)
    for y in range(64):
        for x in range(64):
            d = math.hypot(x + 0.5 - 32, y + 0.5 - 32) / 32
            level = int(200 * max(0.0, min(1.0, (1.0 - d) * 2.0)))
            mask.set(x, y, (level, level, level, 255))
    mask.png(os.path.join(folder, "UI", "ShadowMask.png"))
    round_sprite(32, (255, 255, 255), 1.5).png(os.path.join(folder, "UI", "Particle1.png"))
    round_sprite(32, (230, 240, 255), 0.7).png(os.path.join(folder, "UI", "Particle2.png"))
    checker = Picture(64, 64)
    for y in range(64):
        for x in range(64):
            light = ((x // 16) + (y // 16)) % 2 == 0
            checker.set(x, y, (240, 200, 90, 255) if light else (60, 110, 170, 255))
    checker.png(os.path.join(folder, "Textures", "Checker.png"))


def splash(folder):
    # Four by three, as most screens are near that: the start-up stretches it over the window.
    picture = Picture(512, 384)
    for y in range(384):
        t = min(y / 255, 1.0)
        sky = (int(40 + 120 * t), int(60 + 110 * t), int(120 + 80 * t), 255)
        for x in range(512):
            picture.set(x, y, sky if y < 190 else (70, max(60, 110 - (y - 190) // 3), 60, 255))
    # A few round creatures on the meadow.
    for cx, cy, r, colour in [(120, 178, 22, (230, 140, 60)), (180, 184, 14, (120, 200, 90)),
                              (390, 176, 26, (200, 90, 160)), (440, 186, 12, (240, 220, 90))]:
        for y in range(cy - r, cy + r):
            for x in range(cx - r, cx + r):
                d = math.hypot(x - cx, (y - cy) * 1.3) / r
                if d < 1:
                    shade = 1.0 - 0.35 * max(0.0, (x - cx + y - cy) / (2 * r))
                    picture.set(x, y, tuple(int(c * shade) for c in colour) + (255,))
        for ex in (cx - r // 3, cx + r // 3):
            picture.set(ex, cy - r // 3, (20, 20, 20, 255))
            picture.set(ex + 1, cy - r // 3, (20, 20, 20, 255))
    draw_text(picture, "WENDAX ENGINE", 256 - 13 * CELL_W * 3 // 2, 60, 3, (255, 255, 255, 255))
    draw_text(picture, "worlds of scripted creatures", 256 - 28 * CELL_W // 2, 100, 1, (230, 235, 255, 255))
    # Asked for as "splash.bmp": the texture search tries the title as PNG first.
    picture.png(os.path.join(folder, "splash.png"))


def program_icon(folder):
    """The main window's big icon, "wendaxengine": a round orange creature with two eyes on a
    disc of evening sky, edged with a dark rim."""
    size = 32
    icon = Picture(size, size)
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - centre, y - centre)
            if d <= 15.5:
                t = y / (size - 1)
                sky = (int(40 + 120 * t), int(60 + 110 * t), int(140 + 70 * t), 255)
                icon.set(x, y, (20, 30, 60, 255) if d > 14.0 else sky)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - 16, (y - 19) * 1.25) / 10.0
            if d < 1.0:
                shade = 1.0 - 0.35 * max(0.0, (x - 16 + y - 19) / 20.0)
                icon.set(x, y, (int(235 * shade), int(140 * shade), int(50 * shade), 255))
    for ex in (12, 19):
        for dy in range(2):
            for dx in range(2):
                icon.set(ex + dx, 15 + dy, (15, 15, 15, 255))
    icon.png(os.path.join(folder, "UI", "wendaxengine.png"))


def program_cursor(folder):
    """The window's pointer, "BIG_CROSS6": a large cross of white lines edged in black, open
    around its centre, where one black pixel marks the hot spot (16, 16) of the 32 x 32 image."""
    size, centre = 32, 16
    cross = Picture(size, size)
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    for i in range(size):
        if abs(i - centre) <= 2:
            continue
        # Each arm: a white line, black on both sides and at its outer end.
        colour = black if i in (0, size - 1) else white
        for offset in (-1, 1):
            cross.set(i, centre + offset, black)
            cross.set(centre + offset, i, black)
        cross.set(i, centre, colour)
        cross.set(centre, i, colour)
    cross.set(centre, centre, black)
    cross.png(os.path.join(folder, "UI", "BIG_CROSS6.png"))


def obj_models(folder):
    # A four-sided pyramid, textured with the checker sheet.
    apex, base = (0.0, 1.0, 0.0), [(-0.7, 0.0, -0.7), (0.7, 0.0, -0.7), (0.7, 0.0, 0.7), (-0.7, 0.0, 0.7)]
    lines = ["# A pyramid of the engine's own content.", "mtllib Pyramid.mtl", "o Pyramid",
             "v %g %g %g" % apex] + ["v %g %g %g" % p for p in base]
    lines += ["vt 0.5 0", "vt 0 1", "vt 1 1", "usemtl Checker"]
    for i in range(4):
        a, b = 2 + i, 2 + (i + 1) % 4
        lines.append("f 1/1 %d/2 %d/3" % (b, a))
    lines.append("f 2/2 3/3 4/1 5/2")
    write(os.path.join(folder, "Models", "Pyramid.obj"), "\n".join(lines) + "\n")
    write(os.path.join(folder, "Models", "Pyramid.mtl"),
          "newmtl Checker\nKd 1 1 1\nmap_Kd ../Textures/Checker.png\n")


def gltf_model(folder):
    # A critter of two parts in a frame tree: a body and a head placed by a child node.
    def box(sx, sy, sz):
        faces = [((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
                 ((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
                 ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1))]
        positions, normals, indices = [], [], []
        for n, u, v in faces:
            base = len(positions)
            for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                positions.append(tuple((n[i] + su * u[i] + sv * v[i]) * s / 2 for i, s in enumerate((sx, sy, sz))))
                normals.append(n)
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
        return positions, normals, indices

    meshes = [box(1.2, 0.8, 1.6), box(0.6, 0.6, 0.6)]
    data = b""
    accessors, views, gltf_meshes = [], [], []
    for m, (positions, normals, indices) in enumerate(meshes):
        for values, kind, fmt in ((positions, "VEC3", "<3f"), (normals, "VEC3", "<3f")):
            offset = len(data)
            data += b"".join(struct.pack(fmt, *v) for v in values)
            views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(data) - offset})
            accessor = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(values), "type": kind}
            if values is positions:
                accessor["min"] = [min(p[i] for p in positions) for i in range(3)]
                accessor["max"] = [max(p[i] for p in positions) for i in range(3)]
            accessors.append(accessor)
        offset = len(data)
        data += b"".join(struct.pack("<H", i) for i in indices)
        data += b"\0" * (-len(data) % 4)
        views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(indices) * 2})
        accessors.append({"bufferView": len(views) - 1, "componentType": 5123, "count": len(indices),
                          "type": "SCALAR"})
        gltf_meshes.append({"primitives": [{"attributes": {"POSITION": 3 * m, "NORMAL": 3 * m + 1},
                                            "indices": 3 * m + 2, "material": m}]})
    document = {
        "asset": {"version": "2.0", "generator": "Wendax Engine content art"},
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Body", "mesh": 0, "children": [1]},
                  {"name": "Head", "mesh": 1, "translation": [0.0, 0.5, 0.9]}],
        "meshes": gltf_meshes,
        "materials": [{"name": "Fur", "pbrMetallicRoughness": {"baseColorFactor": [0.9, 0.55, 0.25, 1.0]}},
                      {"name": "Face", "pbrMetallicRoughness": {"baseColorFactor": [0.95, 0.85, 0.6, 1.0]}}],
        "accessors": accessors, "bufferViews": views,
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
    }
    write(os.path.join(folder, "Models", "Critter.gltf"), json.dumps(document, indent=1) + "\n")


def effects(folder):
    """The Direct3D 9 renderer's images: the white and flat-normal defaults, the normal map of
    its main effect and the follow spot."""
    effects_folder = os.path.join(folder, "Effects")
    Picture(4, 4, (255, 255, 255, 255)).bmp(os.path.join(effects_folder, "White.bmp"))
    Picture(4, 4, (127, 127, 255, 255)).bmp(os.path.join(effects_folder, "Flat.bmp"))
    bumps = Picture(32, 32)
    for y in range(32):
        for x in range(32):
            nx = 0.25 * math.sin(x * math.pi / 8)
            ny = 0.25 * math.sin(y * math.pi / 8)
            nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
            bumps.set(x, y, (int((nx + 1) * 127.5), int((ny + 1) * 127.5), int((nz + 1) * 127.5), 255))
    bumps.bmp(os.path.join(effects_folder, "Normal.bmp"))
    round_sprite(64, (255, 255, 255), 1.2).png(os.path.join(effects_folder, "spot.png"))


def tile_noise(x, y, size, cells, seed):
    """Smooth value noise that wraps at size, so that the texture tiles without seams."""
    def lattice(i, j):
        i, j = i % cells, j % cells
        h = (i * 374761393 + j * 668265263 + seed * 982451653) & 0xFFFFFFFF
        h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
        return (h & 0xFFFF) / 65535.0
    fx, fy = x * cells / size, y * cells / size
    i, j = int(fx), int(fy)
    tx, ty = fx - i, fy - j
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * tx
    bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * tx
    return top + (bottom - top) * ty


def textures(folder):
    """The default content's ground and the skin of its creatures: the body's own colour
    tints the skin, which only mottles it."""
    size = 128
    grass = Picture(size, size)
    for y in range(size):
        for x in range(size):
            n = 0.5 * tile_noise(x, y, size, 4, 1) + 0.3 * tile_noise(x, y, size, 16, 2) + \
                0.2 * tile_noise(x, y, size, 64, 3)
            grass.set(x, y, (int(70 + 50 * n), int(110 + 70 * n), int(45 + 30 * n), 255))
    grass.png(os.path.join(folder, "Textures", "Grass.png"))
    size = 64
    skin = Picture(size, size)
    for y in range(size):
        for x in range(size):
            n = 0.6 * tile_noise(x, y, size, 8, 4) + 0.4 * tile_noise(x, y, size, 32, 5)
            v = int(185 + 70 * n)
            skin.set(x, y, (v, v, v, 255))
    skin.png(os.path.join(folder, "Textures", "bare.png"))
    # The Direct3D 9 renderer's texture for visuals that name none: a pale, lightly mottled
    # plaster, under the name its setting "defualt_texture" has by default.
    size = 64
    plaster = Picture(size, size)
    for y in range(size):
        for x in range(size):
            n = 0.5 * tile_noise(x, y, size, 8, 6) + 0.5 * tile_noise(x, y, size, 32, 7)
            v = int(222 + 24 * n)
            plaster.set(x, y, (v, v - 4, v - 12, 255))
    os.makedirs(os.path.join(folder, "Agents", "World", "Target"), exist_ok=True)
    plaster.png(os.path.join(folder, "Agents", "World", "Target", "Plaster.png"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "Content")
    user_interface(folder)
    program_icon(folder)
    program_cursor(folder)
    splash(folder)
    textures(folder)
    obj_models(folder)
    gltf_model(folder)
    effects(folder)


if __name__ == "__main__":
    main()

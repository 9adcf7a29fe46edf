#!/usr/bin/env python3
"""Draws the game's icon, dist/icons/hicolor/<N>x<N>/apps/<app id>.png, in every
size the launcher and the window use, dist/windows/pigmentburgh.ico, the
same sizes in one file for the Windows executable, and the browser game's
icons in dist/web/: 192 and 512 pixels, and a 512 one with the picture in its
middle half on black, which a phone may cut to any shape (its "maskable" icon).

The picture is four cells of the field as the game draws them, with the
sprite sheet's own frames: a red emitter facing right and a blue emitter
facing up feed the magenta cell between them, and a green extractor draws
green out of a yellow cell. It is 16x16 pixels, and each size enlarges it by
a whole factor, so every pixel stays a sharp square.

Run it from anywhere: python3 tools/make_icons.py
With --check it draws nothing and says which committed icons differ from the
picture (exit status 1), comparing pixels rather than compressed bytes.

The .ico holds every size up to 128 as an uncompressed 32-bit bitmap, which
every version of Windows reads, and 256 as a PNG, as Windows expects of that
size.
"""
import os
import struct
import sys
import zlib

from make_sprites import FRAMES, PALETTE, chunk

APP_ID = "org.pigmentburgh.Pigmentburgh"
SIZES = (16, 32, 48, 64, 128, 256)
CELL = 8
BASE = 2 * CELL

# The field's own colours: an empty cell and the dark line along its top and left.
EMPTY_CELL = (128, 128, 128)
GRID_LINE = (64, 64, 64)
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
UP, RIGHT, EXTRACTOR = 0, 1, 4

# (column, row): the cell's colour (None: empty) and the generator on it, if any.
CELLS = {
    (0, 0): (None, (RIGHT, RED)),
    (1, 0): ((255, 0, 255), None),
    (0, 1): ((255, 200, 0), (EXTRACTOR, GREEN)),
    (1, 1): (None, (UP, BLUE)),
}

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


ICO_PATH = os.path.join(ROOT, "dist", "windows", "pigmentburgh.ico")
ICO_PNG_FROM = 256  # sizes from here on are stored as PNG inside the .ico

# The browser game's icons: file name, size, and the black margin around the
# picture. A maskable icon keeps what matters within the middle circle of 80%.
WEB_ICONS = (
    ("icon-192.png", 192, 0),
    ("icon-512.png", 512, 0),
    ("icon-maskable-512.png", 512, 128),
)


def web_icon_path(name):
    return os.path.join(ROOT, "dist", "web", name)


def icon_path(size):
    return os.path.join(ROOT, "dist", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")


def tint(colour, by):
    """A sprite pixel under the generator's colour, as the game multiplies them."""
    return tuple(c * t // 255 for c, t in zip(colour, by))


def picture():
    """The 16x16 picture: rows of RGB triples."""
    pixels = [[None] * BASE for _ in range(BASE)]
    for (col, row), (colour, generator) in CELLS.items():
        for y in range(CELL):
            for x in range(CELL):
                if colour is not None:
                    pixel = colour
                else:
                    pixel = GRID_LINE if x == 0 or y == 0 else EMPTY_CELL
                if generator is not None:
                    frame, by = generator
                    art = FRAMES[frame][y][x]
                    if PALETTE[art] != (0, 0, 0):  # black is the sprite's transparent mask
                        pixel = tint(PALETTE[art], by)
                pixels[CELL * row + y][CELL * col + x] = pixel
    return pixels


def enlarged(size, margin=0):
    """The picture enlarged to size x size, or to fit within a black margin of
    that many pixels: rows of RGB bytes, top first."""
    factor = (size - 2 * margin) // BASE
    side = b"\x00\x00\x00" * margin
    black = [b"\x00\x00\x00" * size] * margin
    rows = [side + b"".join(bytes(pixel) * factor for pixel in row) + side for row in picture() for _ in range(factor)]
    return black + rows + black


def scanlines(size, margin=0):
    """The picture as enlarged(), as PNG scanlines (filter byte 0)."""
    return b"".join(b"\x00" + line for line in enlarged(size, margin))


def header(size):
    return struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB


def png_bytes(size, margin=0):
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header(size))
        + chunk(b"IDAT", zlib.compress(scanlines(size, margin), 9))
        + chunk(b"IEND", b"")
    )


def png_content(data):
    """The header and the decompressed scanlines of a PNG written like ours;
    None when it is not one."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    pos, ihdr, idat = 8, None, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    try:
        return ihdr, zlib.decompress(idat)
    except zlib.error:
        return None


def bitmap_bytes(size):
    """An .ico entry as Windows' own icons store it: a BITMAPINFOHEADER of
    twice the height (colour and mask), 32-bit BGRA rows from the bottom up,
    then the mask, one bit per pixel in rows of whole 32-bit words: all 0,
    every pixel opaque."""
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(
        b"".join(bytes((line[i + 2], line[i + 1], line[i], 255)) for i in range(0, len(line), 3))
        for line in reversed(enlarged(size))
    )
    mask = bytes((size + 31) // 32 * 4 * size)
    return info + colour + mask


def ico_entries():
    """(size, bytes) of each image in the .ico."""
    return [(size, png_bytes(size) if size >= ICO_PNG_FROM else bitmap_bytes(size)) for size in SIZES]


def ico_bytes():
    entries = ico_entries()
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, image in entries:
        side = size % 256  # 0 stands for 256
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(image for _, image in entries)


def ico_content(data):
    """The images of an .ico, PNGs by their content; None when it is not one."""
    if len(data) < 6 or struct.unpack_from("<HHH", data)[:2] != (0, 1):
        return None
    images = []
    for i in range(struct.unpack_from("<H", data, 4)[0]):
        if 6 + 16 * i + 16 > len(data):
            return None
        side, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset : offset + length]
        images.append((side or 256, png_content(image) if image.startswith(b"\x89PNG") else image))
    return images


def expected_ico_content():
    return [(size, png_content(image) if size >= ICO_PNG_FROM else image) for size, image in ico_entries()]


def pngs():
    """(path, size, margin) of every PNG drawn."""
    return [(icon_path(size), size, 0) for size in SIZES] + [
        (web_icon_path(name), size, margin) for name, size, margin in WEB_ICONS
    ]


def check():
    stale = []
    for path, size, margin in pngs():
        try:
            with open(path, "rb") as f:
                committed = png_content(f.read())
        except OSError:
            committed = None
        if committed != (header(size), scanlines(size, margin)):
            stale.append(os.path.relpath(path, ROOT))
    try:
        with open(ICO_PATH, "rb") as f:
            committed_ico = ico_content(f.read())
    except OSError:
        committed_ico = None
    if committed_ico != expected_ico_content():
        stale.append(os.path.relpath(ICO_PATH, ROOT))
    for path in stale:
        print(f"{path}: not the picture tools/make_icons.py draws", file=sys.stderr)
    if stale:
        print("run python3 tools/make_icons.py and commit the result", file=sys.stderr)
        return 1
    print(f"icons: all {len(SIZES)} sizes, the .ico and the {len(WEB_ICONS)} browser icons are the picture")
    return 0


def write():
    for path, size, margin in pngs():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(size, margin))
        print(f"wrote {os.path.relpath(path, ROOT)}")
    os.makedirs(os.path.dirname(ICO_PATH), exist_ok=True)
    with open(ICO_PATH, "wb") as f:
        f.write(ico_bytes())
    print(f"wrote {os.path.relpath(ICO_PATH, ROOT)}")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] not in ([], ["--check"]):
        sys.exit("usage: make_icons.py [--check]")
    sys.exit(check() if sys.argv[1:] else write())

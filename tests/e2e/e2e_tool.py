#!/usr/bin/env python3
"""Helpers for the end-to-end scenarios: writing and reading save files, and
looking at screenshots of the real window (taken with ImageMagick's import)
the way a player would see them.

Screen positions are given in virtual pixels of the game's 480x270 canvas;
the window's client origin and scale come from the environment (WIN_X, WIN_Y,
SCALE), set by the scenario library once the window is found.
"""
import json
import os
import struct
import subprocess
import sys
import time

FIELD_W, FIELD_H = 60, 30
HEADER = 18
SAVE_BASE = HEADER + FIELD_W * FIELD_H * 3  # 5418

BACKGROUND = (128, 128, 128)
GRID_LINE = (64, 64, 64)
# A sprite's white pixels take the tint exactly: the pure colours in the field,
# the status bar's text colours in its purchase preview.
TINTS = {"red": [(255, 0, 0), (255, 64, 64)], "green": [(0, 255, 0), (64, 255, 64)],
         "blue": [(0, 0, 255), (64, 64, 255)]}
# One pixel per sprite frame, inside its border (the hover outline covers the
# border), that is white in that frame and transparent in every other one, so
# it tells the facing.
FACING_MARKS = {"up": (1, 5), "right": (2, 1), "down": (1, 2), "left": (5, 1), "extractor": (1, 1)}


# ---- save files ---------------------------------------------------------------

def make_save(path, world):
    """world: {"money": [r, g, b], "cells": [[x, y, c, v], ...],
    "generators": [[x, y, color, level, charge, facing], ...]}; counts follow
    from the generators, as the game keeps them."""
    money = world.get("money", [0, 0, 0])
    gens = world.get("generators", [])
    counts = [0, 0, 0]
    for g in gens:
        counts[g[2]] += 1
    grid = bytearray(FIELD_W * FIELD_H * 3)
    for x, y, c, v in world.get("cells", []):
        grid[180 * y + 3 * x + c] = v
    data = struct.pack("<iiiHHH", *money, *counts) + bytes(grid)
    for x, y, color, level, charge, facing in gens:
        data += struct.pack("<BBBHHB", x, y, color, level, charge, facing)
    with open(path, "wb") as f:
        f.write(data)


def read_save(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < SAVE_BASE:
        raise SystemExit(f"save file {path} is {len(data)} bytes, shorter than {SAVE_BASE}")
    money = list(struct.unpack_from("<iii", data, 0))
    counts = list(struct.unpack_from("<HHH", data, 12))
    grid = data[HEADER:SAVE_BASE]
    cells = [[x, y, c, grid[180 * y + 3 * x + c]]
             for y in range(FIELD_H) for x in range(FIELD_W) for c in range(3) if grid[180 * y + 3 * x + c]]
    gens = []
    for off in range(SAVE_BASE, len(data) - 7, 8):
        gens.append(list(struct.unpack_from("<BBBHHB", data, off)))
    return {"size": len(data), "money": money, "counts": counts, "cells": cells, "generators": gens}


# ---- screenshots ----------------------------------------------------------------

class Shot:
    def __init__(self, path):
        with open(path, "rb") as f:
            raw = f.read()
        # Binary PPM as ImageMagick writes it: "P6\n<w> <h>\n255\n" then RGB bytes.
        parts = raw.split(b"\n", 3)
        if parts[0] != b"P6" or parts[2] != b"255":
            raise SystemExit(f"{path}: not an 8-bit binary PPM")
        self.w, self.h = map(int, parts[1].split())
        self.data = parts[3]
        self.path = path

    def screen(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.data[i:i + 3])

    def virtual(self, vx, vy, inner=1):
        """The colour of virtual pixel (vx, vy), taken inside its block."""
        return self.screen(WIN_X + SCALE * vx + inner, WIN_Y + SCALE * vy + inner)


WIN_X = int(os.environ.get("WIN_X", "0"))
WIN_Y = int(os.environ.get("WIN_Y", "0"))
SCALE = int(os.environ.get("SCALE", "3"))


def capture(path):
    ppm = path if path.endswith(".ppm") else path + ".ppm"
    subprocess.run(["import", "-window", "root", "-depth", "8", ppm], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return Shot(ppm)


def to_png(shot):
    png = shot.path[:-4] + ".png"
    subprocess.run(["convert", shot.path, png], check=True)
    return png


def sprite_at(shot, vx, vy):
    """(facing, colour) of the generator sprite drawn at virtual (vx, vy), or None."""
    for facing, (dx, dy) in FACING_MARKS.items():
        colour = shot.virtual(vx + dx, vy + dy)
        for name, tints in TINTS.items():
            if colour in tints:
                return facing, name
    return None


def field_mismatches(shot, limit=10):
    """Window pixels of the playfield of an empty world that differ from the
    background and its grid lines: every virtual pixel a sharp block."""
    bad = []
    bg, line = bytes(BACKGROUND), bytes(GRID_LINE)
    row_plain = b"".join(line if vx % 8 == 0 else bg for vx in range(480) for _ in range(SCALE))
    row_line = line * (480 * SCALE)
    for y in range(240 * SCALE):
        want = row_line if (y // SCALE) % 8 == 0 else row_plain
        start = 3 * ((WIN_Y + y) * shot.w + WIN_X)
        got = shot.data[start:start + len(want)]
        if got != want:
            for x in range(480 * SCALE):
                if got[3 * x:3 * x + 3] != want[3 * x:3 * x + 3]:
                    bad.append((x, y, tuple(got[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
                    break
            if len(bad) >= limit:
                break
    return bad


def outside_black(shot):
    """Every screen pixel beside the canvas (at WIN_X, WIN_Y, SCALE) is black."""
    left, top, width, height = WIN_X, WIN_Y, 480 * SCALE, 270 * SCALE
    black_row = bytes(3 * shot.w)
    for y in range(shot.h):
        row = shot.data[3 * y * shot.w:3 * (y + 1) * shot.w]
        if y < top or y >= top + height:
            if row != black_row:
                return False
        elif row[:3 * left] != black_row[:3 * left] or row[3 * (left + width):] != black_row[3 * (left + width):]:
            return False
    return True


def png_mismatch(shot, png, skip):
    """None when the PNG is the screen at WIN_X, WIN_Y pixel for pixel, outside
    the virtual rectangles `skip` (VX, VY, W, H) at SCALE; else what differs."""
    w, h, data = read_png(png)
    if (w, h) != (480 * SCALE, 270 * SCALE):
        return f"the picture is {w}x{h}, not the canvas at scale {SCALE}"
    skipped = [(vx * SCALE, vy * SCALE, (vx + vw) * SCALE, (vy + vh) * SCALE) for vx, vy, vw, vh in skip]
    for y in range(h):
        start = 3 * ((WIN_Y + y) * shot.w + WIN_X)
        got, want = shot.data[start:start + 3 * w], data[3 * y * w:3 * (y + 1) * w]
        if got == want:
            continue
        for x in range(w):
            if got[3 * x:3 * x + 3] != want[3 * x:3 * x + 3] and \
                    not any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in skipped):
                return f"picture pixel ({x}, {y}) is {tuple(want[3 * x:3 * x + 3])}, the screen shows {tuple(got[3 * x:3 * x + 3])}"
    return None


def help_screen(shot):
    """White ink in the title line, black everywhere a playfield or status bar
    would show colour."""
    title_ink = sum(shot.virtual(x, y) == (255, 255, 255) for y in range(2, 11) for x in range(0, 368))
    blank = all(shot.virtual(x, y) == (0, 0, 0) for x, y in [(1, 1), (4, 200), (300, 150), (479, 239), (470, 260)])
    return title_ink > 200 and blank


def read_png(path):
    """(width, height, RGB bytes) of a PNG, decoded by ImageMagick."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    parts = ppm.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3][:3 * w * h]


def golden_mismatches(shot, png, limit=5):
    """Window rows of the client area that are not the reference canvas image
    enlarged to SCALE, every virtual pixel a sharp SCALE x SCALE block: the
    first few (window x, y, got, want)."""
    w, h, rgb = read_png(png)
    bad = []
    for vy in range(h):
        want = b"".join(rgb[3 * (vy * w + vx):3 * (vy * w + vx) + 3] * SCALE for vx in range(w))
        for dy in range(SCALE):
            y = SCALE * vy + dy
            start = 3 * ((WIN_Y + y) * shot.w + WIN_X)
            got = shot.data[start:start + len(want)]
            if got != want:
                x = next(i for i in range(len(want) // 3) if got[3 * i:3 * i + 3] != want[3 * i:3 * i + 3])
                bad.append((x, y, tuple(got[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
                if len(bad) >= limit:
                    return bad
                break
    return bad


# ---- the window's icon -------------------------------------------------------------

def icon_mismatch(win, png):
    """None when the first icon in the window's _NET_WM_ICON is the PNG's
    picture, opaque, pixel for pixel; otherwise what differs."""
    prop = subprocess.run(["xprop", "-id", win, "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"],
                          capture_output=True, text=True).stdout
    if " = " not in prop:
        return f"the window has no icon ({prop.strip()})"
    values = [int(v) for v in prop.split(" = ", 1)[1].split(",")]
    ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    parts = ppm.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    if values[:2] != [w, h]:
        return f"the icon is {values[0]}x{values[1]}, expected {w}x{h}"
    pixels = values[2:2 + w * h]
    for i, argb in enumerate(pixels):
        r, g, b = parts[3][3 * i:3 * i + 3]
        want = 0xFF000000 | r << 16 | g << 8 | b
        if argb != want:
            return f"icon pixel ({i % w}, {i // w}) is {argb:#010x}, expected {want:#010x}"
    return None


def window_icon(win, png, timeout):
    deadline = time.monotonic() + timeout
    while (problem := icon_mismatch(win, png)) is not None:
        if time.monotonic() > deadline:
            print(problem)
            return 1
        time.sleep(0.05)
    return 0


# ---- conditions, polled on fresh screenshots ----------------------------------------

def condition(args):
    kind = args[0]
    if kind == "pixel":  # pixel VX VY R G B
        vx, vy, r, g, b = map(int, args[1:6])
        return lambda s: s.virtual(vx, vy) == (r, g, b), f"virtual pixel ({vx}, {vy}) to be ({r}, {g}, {b})"
    if kind == "not-pixel":  # not-pixel VX VY R G B
        vx, vy, r, g, b = map(int, args[1:6])
        return lambda s: s.virtual(vx, vy) != (r, g, b), f"virtual pixel ({vx}, {vy}) to change from ({r}, {g}, {b})"
    if kind == "red-at-least":  # red-at-least VX VY N
        vx, vy, n = map(int, args[1:4])
        return lambda s: s.virtual(vx, vy)[0] >= n, f"the red of virtual pixel ({vx}, {vy}) to reach {n}"
    if kind == "sprite":  # sprite VX VY FACING COLOUR
        vx, vy = int(args[1]), int(args[2])
        want = (args[3], args[4])
        return lambda s: sprite_at(s, vx, vy) == want, f"a {want[1]} {want[0]} sprite at virtual ({vx}, {vy})"
    if kind == "no-sprite":  # no-sprite VX VY
        vx, vy = int(args[1]), int(args[2])
        return lambda s: sprite_at(s, vx, vy) is None, f"no sprite at virtual ({vx}, {vy})"
    if kind == "help-screen":
        return help_screen, "the help screen: white text on black, no playfield"
    if kind == "changed":  # changed VX VY W H BASELINE.ppm: any virtual pixel of the area differs
        vx, vy, w, h = map(int, args[1:5])
        base = Shot(args[5])
        def differs(s):
            return any(s.virtual(x, y) != base.virtual(x, y) for y in range(vy, vy + h) for x in range(vx, vx + w))
        return differs, f"the area ({vx}, {vy}) size {w}x{h} to change"
    if kind == "empty-field":
        return lambda s: not field_mismatches(s, 1), "the empty field: grey cells, dark grid lines, sharp blocks"
    if kind == "black-outside":
        return outside_black, "black everywhere beside the canvas"
    if kind == "png-is-screen":  # png-is-screen PNG [VX VY W H]...: the PNG is what the screen shows
        png = args[1]
        skip = [tuple(map(int, args[i:i + 4])) for i in range(2, len(args), 4)]
        return lambda s: png_mismatch(s, png, skip) is None, f"{png} to be the canvas on the screen"
    if kind == "golden":  # golden PNG: the client area is the reference image, sharp blocks
        png = args[1]
        return lambda s: not golden_mismatches(s, png, 1), f"the picture of {os.path.basename(png)}, sharp blocks"
    raise SystemExit(f"unknown condition {kind}")


def wait(shot_base, timeout, args):
    test, what = condition(args)
    deadline = time.monotonic() + timeout
    while True:
        shot = capture(shot_base)
        if test(shot):
            os.remove(shot.path)  # a raw screen is 6 MB; only failures keep theirs (as PNG)
            return 0
        if time.monotonic() > deadline:
            png = to_png(shot)
            os.remove(shot.path)
            detail = ""
            if args[0] == "empty-field":
                detail = "; first differing window pixels (x, y, got, want): " + str(field_mismatches(shot, 3))
            elif args[0] == "png-is-screen":
                detail = "; " + str(png_mismatch(shot, args[1], [tuple(map(int, args[i:i + 4]))
                                                               for i in range(2, len(args), 4)]))
            elif args[0] == "golden":
                detail = "; first differing window pixels (x, y, got, want): " + str(golden_mismatches(shot, args[1], 3))
            elif len(args) >= 3:
                vx, vy = int(args[1]), int(args[2])
                detail = f"; it is {shot.virtual(vx, vy)}, sprite there: {sprite_at(shot, vx, vy)}"
            print(f"timed out after {timeout} s waiting for {what}{detail}; screenshot: {png}")
            return 1
        time.sleep(0.05)


def main(argv):
    cmd = argv[1]
    if cmd == "make-save":  # make-save PATH JSON, or - to read the JSON from standard input
        make_save(argv[2], json.load(sys.stdin) if argv[3] == "-" else json.loads(argv[3]))
    elif cmd == "read-save":  # read-save PATH
        print(json.dumps(read_save(argv[2])))
    elif cmd == "wait":  # wait SHOT_BASE TIMEOUT CONDITION...
        return wait(argv[2], float(argv[3]), argv[4:])
    elif cmd == "shot":  # shot SHOT_BASE: PPM and PNG
        print(to_png(capture(argv[2])))
    elif cmd == "window-icon":  # window-icon WINDOW PNG TIMEOUT: the window's icon is the PNG
        return window_icon(argv[2], argv[3], float(argv[4]))
    elif cmd == "check":  # check SHOT_BASE CONDITION...: once, on a fresh screenshot
        return wait(argv[2], 0, argv[3:])
    else:
        raise SystemExit(f"unknown command {cmd}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

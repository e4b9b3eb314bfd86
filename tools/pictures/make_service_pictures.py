#!/usr/bin/env python3
"""Draws the service's shipped prize, goods and grant pictures (server/config/images/*.png).

Plain Python (zlib only): each picture is a soft background with one shape in the item's colours,
so the lists show something recognisable without any outside artwork. Run it again after adding an
entry below; the output is deterministic.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 96


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


# Shapes: a function of (x, y) in [-1, 1] giving coverage 0..1 and a shade 0..1.
def disc(x, y):
    r = math.hypot(x, y)
    return (1.0 if r < 0.62 else 0.0), 1.0 - r


def ring(x, y):
    r = math.hypot(x, y)
    return (1.0 if 0.38 < r < 0.66 else 0.0), 0.5 + 0.5 * y


def egg(x, y):
    yy = y * (1.0 + 0.25 * y)
    r = math.hypot(x / 0.55, (yy + 0.05) / 0.72)
    return (1.0 if r < 1.0 else 0.0), 1.0 - 0.6 * r


def box(x, y):
    return (1.0 if abs(x) < 0.55 and abs(y) < 0.5 else 0.0), 0.5 - 0.4 * y


def cup(x, y):
    body = abs(x) < 0.38 - 0.1 * y and -0.55 < y < 0.6
    handle = 0.3 < x < 0.62 and -0.3 < y < 0.25 and not (0.38 < x < 0.52 and -0.18 < y < 0.12)
    return (1.0 if body or handle else 0.0), 0.6 - 0.3 * x


def star(x, y):
    a = math.atan2(y, x)
    r = math.hypot(x, y)
    edge = 0.35 + 0.3 * (0.5 + 0.5 * math.cos(5 * a))
    return (1.0 if r < edge else 0.0), 1.0 - r


def ticket(x, y):
    inside = abs(x) < 0.7 and abs(y) < 0.4 and math.hypot(abs(x) - 0.7, y) > 0.15
    return (1.0 if inside else 0.0), 0.7 - 0.3 * y


def bomb(x, y):
    r = math.hypot(x + 0.05, y - 0.1)
    fuse = 0.2 < x < 0.45 and -0.65 < y < -0.4
    return (1.0 if r < 0.5 or fuse else 0.0), 1.0 - r


def phone(x, y):
    inside = abs(x) < 0.36 and abs(y) < 0.66
    screen = abs(x) < 0.28 and -0.5 < y < 0.45
    return (1.0 if inside else 0.0), (0.9 if screen else 0.2)


PICTURES = {
    # prizes
    "prize-rice-cooker.png": (box, (240, 240, 235), (200, 60, 50)),
    "prize-cup.png": (cup, (230, 240, 250), (40, 110, 200)),
    "prize-phone-card.png": (phone, (235, 235, 250), (60, 60, 90)),
    "prize-headphones.png": (ring, (245, 235, 250), (120, 60, 170)),
    "prize-gift.png": (star, (250, 245, 225), (230, 170, 20)),
    # goods
    "goods-bomb.png": (bomb, (245, 230, 230), (50, 50, 50)),
    "goods-train.png": (box, (230, 245, 235), (30, 150, 80)),
    "goods-star.png": (star, (240, 240, 255), (240, 120, 30)),
    # grants
    "grant-coin.png": (disc, (250, 245, 220), (230, 180, 30)),
    "grant-egg.png": (egg, (240, 250, 245), (235, 120, 150)),
    "grant-match-coin.png": (disc, (230, 240, 250), (70, 130, 220)),
    "grant-ticket.png": (ticket, (250, 240, 230), (220, 80, 40)),
}


def draw(shape, background, colour):
    rows = []
    for j in range(SIZE):
        row = []
        for i in range(SIZE):
            x = (i + 0.5) / SIZE * 2 - 1
            y = (j + 0.5) / SIZE * 2 - 1
            cover, shade = shape(x, y)
            bg = mix(background, (255, 255, 255), 0.5 - 0.5 * y)
            fg = mix(colour, (255, 255, 255), max(0.0, min(1.0, shade)) * 0.45)
            px = mix(bg, fg, cover)
            row.extend([px[0], px[1], px[2], 255])
        rows.append(row)
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "server",
                                                             "config", "images")
    os.makedirs(out, exist_ok=True)
    for name, (shape, background, colour) in PICTURES.items():
        png(os.path.join(out, name), draw(shape, background, colour))
    print("wrote %d pictures to %s" % (len(PICTURES), out))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the secondary dialogs' decorative bitmaps as small PNGs.

Run from anywhere; writes 133, 145, 148, 149, 150 and 164 beside this script.
Only the standard library is used, so nothing needs installing.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg for _ in range(w)] for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(self.h):
            for x in range(self.w):
                if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0), 1) * 2)
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dy in range(width):
                for dx in range(width):
                    self.put(int(x) + dx, int(y) + dy, c)

    def png(self, name):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        data = (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


GREY = (192, 192, 192)
DARK = (128, 128, 128)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
INK = (40, 40, 96)
GOLD = (224, 176, 48)
RED = (200, 40, 40)
PURPLE = (112, 64, 160)


def cartridge():  # 145: the image, a cartridge standing upright
    c = Canvas(32, 66, GREY)
    c.rect(3, 2, 29, 64, DARK)
    c.rect(4, 3, 28, 63, (170, 170, 178))
    c.rect(6, 8, 26, 34, WHITE)
    c.rect(7, 9, 25, 33, (120, 160, 220))
    c.ellipse(16, 21, 6, 6, GOLD)
    for y in range(40, 60, 4):
        c.rect(7, y, 25, y + 2, DARK)
    c.png("145.png")


def page():  # 148: a page of text
    c = Canvas(64, 64, GREY)
    c.rect(12, 4, 54, 62, DARK)
    c.rect(10, 2, 52, 60, WHITE)
    for i, y in enumerate(range(10, 54, 6)):
        c.rect(15, y, 47 - (i * 7) % 18, y + 2, INK)
    c.line(40, 34, 58, 6, BLACK, 2)   # a quill across the page
    c.line(56, 8, 60, 2, GOLD, 2)
    c.png("148.png")


def pointer():  # 149: an arrow pointing at a record
    c = Canvas(32, 32, GREY)
    c.rect(18, 6, 30, 26, DARK)
    c.rect(19, 7, 29, 25, WHITE)
    for y in (10, 15, 20):
        c.rect(21, y, 27, y + 2, INK)
    c.rect(2, 14, 12, 18, RED)
    for i in range(7):
        c.rect(12 + i, 9 + i, 13 + i, 23 - i, RED)
    c.png("149.png")


def rule():  # 150: an etched horizontal rule
    c = Canvas(250, 2, WHITE)
    c.rect(0, 0, 250, 1, DARK)
    c.png("150.png")


def demon():  # 133: the About box's picture, a grinning face
    c = Canvas(150, 154, (24, 16, 40))
    for r in range(70, 0, -10):
        shade = 40 + (70 - r) * 2
        c.ellipse(75, 77, r + 4, r + 4, (shade // 2, shade // 4, shade))
    c.ellipse(75, 80, 48, 52, PURPLE)
    c.ellipse(58, 66, 10, 7, WHITE)
    c.ellipse(92, 66, 10, 7, WHITE)
    c.ellipse(60, 67, 4, 4, RED)
    c.ellipse(90, 67, 4, 4, RED)
    for x in range(50, 101):  # the grin
        y = 100 + int(10 * math.sin((x - 50) / 50 * math.pi))
        c.rect(x, y, x + 1, y + 3, BLACK)
    for x in range(54, 100, 8):
        c.rect(x, 101 + int(10 * math.sin((x - 50) / 50 * math.pi)), x + 3, 108, WHITE)
    c.line(40, 40, 52, 22, GOLD, 3)   # horns
    c.line(110, 40, 98, 22, GOLD, 3)
    c.png("133.png")


def happy():  # 164: the compression notice's sun
    c = Canvas(48, 48, GREY)
    for a in range(0, 360, 30):
        t = math.radians(a)
        c.line(24 + 14 * math.cos(t), 24 + 14 * math.sin(t),
               24 + 22 * math.cos(t), 24 + 22 * math.sin(t), GOLD, 2)
    c.ellipse(24, 24, 13, 13, (255, 216, 64))
    c.ellipse(19, 20, 2, 2, BLACK)
    c.ellipse(29, 20, 2, 2, BLACK)
    for x in range(17, 32):
        c.put(x, 28 + int(3 * math.sin((x - 17) / 15 * math.pi)), BLACK)
    c.png("164.png")


if __name__ == "__main__":
    for draw in (cartridge, page, pointer, rule, demon, happy):
        draw()

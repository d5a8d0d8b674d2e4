#!/usr/bin/env python3
"""Draws the editor's two logos as PNG images and writes them into body.html
as data URIs: the product logo (313 x 57) on every element of class
plug-logo, the maker logo (526 x 135) on every element of class zendra-logo.

Only the standard library: a small block font, zlib and base64.
Run: python3 webui/tools/make_logos.py
"""
import base64
import pathlib
import re
import struct
import zlib

# 5 x 7 block glyphs, one string of five columns' bits per row, top row first.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "2": ["01110", "10001", "00001", "00110", "01000", "10000", "11111"],
    " ": ["00000"] * 7,
}

YELLOW = (255, 205, 67, 255)
CYAN = (67, 205, 255, 255)
INK = (40, 40, 40, 255)
# The product logo is shown as drawn in both themes (only the maker logo is
# inverted in the dark one), so its lettering is a grey that reads on white and on #222.
MID_GREY = (136, 136, 136, 255)


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def rect(self, x, y, w, h, colour):
        for row in range(max(0, y), min(self.height, y + h)):
            for col in range(max(0, x), min(self.width, x + w)):
                self.pixels[row][col] = colour

    def text(self, x, y, text, scale, colour, gap=1):
        for ch in text:
            for r, bits in enumerate(GLYPHS[ch]):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + c * scale, y + r * scale, scale, scale, colour)
            x += (5 + gap) * scale

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def text_width(text, scale, gap=1):
    return len(text) * (5 + gap) * scale - gap * scale


def product_logo():
    c = Canvas(313, 57)
    c.rect(0, 6, 12, 45, YELLOW)
    c.rect(16, 6, 6, 45, CYAN)
    c.text(32, 7, "ZENDRA", 3, MID_GREY)
    c.text(32, 32, "CORVANE MK2", 3, MID_GREY)
    c.rect(32, 54, text_width("CORVANE MK2", 3), 3, YELLOW)
    return c.png()


def maker_logo():
    c = Canvas(526, 135)
    c.rect(0, 18, 99, 99, YELLOW)
    c.text(22, 39, "Z", 8, INK)
    c.text(124, 28, "ZENDRA", 11, INK)
    c.rect(124, 113, text_width("ZENDRA", 11), 6, CYAN)
    return c.png()


def data_uri(png):
    return "data:image/png;base64," + base64.b64encode(png).decode("ascii")


def set_logo(markup, logo_class, uri):
    def replace(match):
        return re.sub(r'src="[^"]*"', 'src="' + uri + '"', match.group(0))

    pattern = r'<img\b[^>]*\bclass="[^"]*\b' + logo_class + r'\b[^"]*"[^>]*>'
    markup, count = re.subn(pattern, replace, markup)
    if count == 0:
        raise SystemExit("no image of class " + logo_class + " in body.html")
    return markup


def main():
    body = pathlib.Path(__file__).resolve().parent.parent / "body.html"
    markup = body.read_text(encoding="utf-8")
    markup = set_logo(markup, "plug-logo", data_uri(product_logo()))
    markup = set_logo(markup, "zendra-logo", data_uri(maker_logo()))
    body.write_text(markup, encoding="utf-8")


if __name__ == "__main__":
    main()

"""image-turned-skewed.pdf: images whose edges do not lie along the pixel grid keep smoothed edges,
and straight ones of any orientation meet without seams. One picture (a ramp with a checker, no
white) turned 30 degrees, the same picture skewed, and two sets of 12 strips placed edge to edge:
one set with a quarter turn, one flipped upside down. Writes the file into tests/data."""
import math
import os

import tinypdf

W, H = 48, 32
picture = bytearray()
for y in range(H):
    for x in range(W):
        dark = ((x // 8) + (y // 8)) % 2
        picture += bytes((200 - 120 * dark, 40 + (x * 150) // W, 60 + (y * 120) // H))
N, SW, SH = 12, 60, 4  # strips, and each strip's pixels
strip = bytearray()
for y in range(SH):
    for x in range(SW):
        strip += bytes((30, 120 + x, 90))
c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
content = ['q %.4f %.4f %.4f %.4f 70 15 cm /Pic Do Q' % (96 * c, 96 * s, -64 * s, 64 * c),
           'q 96 0 40 64 170 15 cm /Pic Do Q']
# Strips 7.3 pt across: a quarter turn puts the strip's width along y.
for k in range(N):
    content.append('q 0 90 -7.3 0 %.4f 150 cm /Strip Do Q' % (40.35 + 7.3 * (k + 1)))
    content.append('q 90 0 0 -7.3 200 %.4f cm /Strip Do Q' % (153.15 + 7.3 * (k + 1)))
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 330 260] /Resources << /XObject << /Pic 5 0 R /Strip 6 0 R >> >> '
    b'/Contents 4 0 R >>',
    tinypdf.stream(b'', '\n'.join(content).encode('latin-1')),
    tinypdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                   b'/BitsPerComponent 8' % (W, H), bytes(picture)),
    tinypdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                   b'/BitsPerComponent 8' % (SW, SH), bytes(strip)),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'image-turned-skewed.pdf'), objs)

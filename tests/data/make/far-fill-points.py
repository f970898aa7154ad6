"""far-fill-points.pdf: a damaged page whose fills, clips and pattern strokes run out to points
millions of units away, as numbers that lost their digits and points do (4416770 where
44.16770 was meant): a yellow triangle left open and a yellow circle that reach onto the page
from far off, blue bands filled from x = 20 out and back, green bands painted through clips of
the same shape, a dashed stroke in a pattern. Only the parts on the page show;
mutool draws it at once. Writes the file into tests/data."""
import os

import tinypdf

far = [4416770, 2845677, 7154167, 8843677, 3456789, 1284567, 5012345, 6543210]
# Yellow: above the line y = x + 150, a triangle left open whose closing side runs between two
# far corners across the page's top left; left of x = 5, a circle of radius 1e6 whose curves
# run out and come back onto the page.
k, r, cx, cy = 0.5522847498 * 1000000, 1000000, -999995, 100
ops = ['1 1 0 rg', '-400000 -399850 m -400000 400150 l 400000 400150 l f',
       '%d %d m %d %d %d %d %d %d c %d %d %d %d %d %d c %d %d %d %d %d %d c %d %d %d %d %d %d c f' % (
           cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
           cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy),
       '0 0 1 rg']
for i in range(300):
    v, y = far[i % len(far)], 20 + i % 30 * 2
    # Out to the right, slanting up a little, and back: a band from x = 20 rightwards.
    ops.append('20 %d m %d %d l %d %d l 20 %d l h f' % (y, v, y + v // 1000, v, y + 2 + v // 1000, y + 2))
for i in range(200):
    v, y = far[i % len(far)], 100 + i % 20 * 2
    ops.append('q 20 %d m %d %d l %d %d l 20 %d l h W n 0 0.6 0 rg 100 0 100 200 re f Q'
               % (y, v, y - v // 1000, v, y + 2 - v // 1000, y + 2))
ops.append('/Pattern CS /P1 SCN 12 w [20 10] 0 d 10 170 m 4416770 170 l S')
content = '\n'.join(ops) + '\n'
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Pattern << /P1 5 0 R >> >> '
    b'/Contents 4 0 R >>',
    tinypdf.stream(b'', content.encode('latin-1')),
    tinypdf.stream(b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 '
                   b'/Resources << >>', b'1 0 0 rg 0 0 10 10 re f'),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'far-fill-points.pdf'), objs)

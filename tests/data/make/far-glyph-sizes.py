"""far-glyph-sizes.pdf: a damaged page that sets Helvetica "W" 120 times at 2,000,000 pt (a size
that lost its point), placed so that the page lies inside the letter's middle peak, through a
clip of the page's left half: the left half blue, the right half white, as mutool draws it.
Writes the file into tests/data."""
import os

import tinypdf

ops = ['0 0 100 200 re W n', '0 0 1 rg']
for i in range(120):
    ops.append('BT /F1 2000000 Tf 1 0 0 1 %d %d Tm (W) Tj ET' % (-900000 + i * 7, -1400000 + i * 3))
objs = tinypdf.one_page(200, 200, {'F1': 5}, '\n'.join(ops) + '\n',
                        ['<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'far-glyph-sizes.pdf'), objs)

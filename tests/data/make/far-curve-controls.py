"""far-curve-controls.pdf: the curve of a damaged page whose control points are numbers of 20 to
32 digits (spaces between them, so each is a number), filled between two squares. The curve
leaves the page along a line at y = 115 and comes back along the same line, so on the page it
encloses nothing: pdftoppm draws the two squares alone (mutool, in single precision, a triangle
beside them). Halving such a curve once never ended. Writes the file into tests/data."""
import os

import tinypdf

content = '\n'.join([
    '0 0 1 rg 20 20 40 40 re f',
    '1 0 0 rg',
    '86.102 115.445 m 74106293911617074120325911945874.3 -19337 741597059 -4423741881059 '
    '7817557793862317817707593.5 781058319211362 c f*',
    '0 0.6 0 rg 140 140 40 40 re f',
]) + '\n'
objs = tinypdf.one_page(200, 200, {}, content, [])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'far-curve-controls.pdf'), objs)

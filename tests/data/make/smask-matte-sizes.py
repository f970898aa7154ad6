"""smask-matte-sizes.pdf: two grey images (128) under soft masks of half coverage whose /Matte
is black, so the colours read as premultiplied. Left, the mask has the image's size: the matte
is taken out and the image shows white. Right, the mask is 2 x 2 under a 4 x 4 image: a matte
belongs only to a mask of the image's size, and the peers ignore it there, so the grey shows
at half strength. Writes the file into tests/data."""
import os

import tinypdf


def image(mask):
    return tinypdf.stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB '
                          b'/BitsPerComponent 8 /SMask %d 0 R' % mask, bytes([128]) * 48)


def mask(side):
    return tinypdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray '
                          b'/BitsPerComponent 8 /Matte [0 0 0]' % (side, side), bytes([128]) * side * side)


content = b'q 80 0 0 80 20 60 cm /Same Do Q q 80 0 0 80 120 60 cm /Other Do Q'
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 200] /Resources << /XObject << /Same 5 0 R /Other 7 0 R >> >> '
    b'/Contents 4 0 R >>',
    tinypdf.stream(b'', content),
    image(6),
    mask(4),
    image(8),
    mask(2),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'smask-matte-sizes.pdf'), objs)

#!/usr/bin/python3
"""negative-cropbox.pdf: one page, MediaBox [0 -300 200 100], CropBox [0 -300 200 -100]: the visible part lies below
y = 0 although the media box reaches above it. Grey frame around the crop box, red square at its centre, a line of text.
usage: negative-cropbox.py OUT.pdf"""
import sys

from mkpdf import write

c = (b'0.5 g 5 -295 190 190 re f 1 g 15 -285 170 170 re f 1 0 0 rg 60 -240 80 80 re f '
     b'0 g BT /F1 14 Tf 20 -280 Td (crop 0 -300 200 -100) Tj ET')
objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Count 1 /Kids [3 0 R] >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 -300 200 100] /CropBox [0 -300 200 -100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
        b'<< /Length %d >>\nstream\n' % len(c) + c + b'\nendstream',
        b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']
write(sys.argv[1], objs)

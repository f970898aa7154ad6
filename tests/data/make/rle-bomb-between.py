#!/usr/bin/env python3
"""rle-bomb-between.pdf: a 200 x 200 pt page whose /Contents array holds a blue bar, then five bytes
behind ASCIIHex and eight RunLength stages (5.6e14 bytes of 0x81 decoded), then the text "After"
and two draws of a form XObject over the same five bytes. The bar and the text are drawn; the two
bomb streams are cut at their bound."""
import sys
bomb_dict = b'/Length 5 /Filter [/ASCIIHexDecode' + b' /RunLengthDecode' * 8 + b']'
bar = b'0 0 1 rg 20 120 160 60 re f'
text = b'BT /F1 24 Tf 0 g 20 40 Td (After) Tj ET /Fb Do /Fb Do'
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R 6 0 R] '
    b'/Resources << /Font << /F1 7 0 R >> /XObject << /Fb 8 0 R >> >> >>',
    b'<< /Length %d >>\nstream\n' % len(bar) + bar + b'\nendstream',
    b'<< ' + bomb_dict + b' >>\nstream\n8181>\nendstream',
    b'<< /Length %d >>\nstream\n' % len(text) + text + b'\nendstream',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    b'<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] ' + bomb_dict + b' >>\nstream\n8181>\nendstream',
]
out = bytearray(b'%PDF-1.4\n'); offs = []
for i, o in enumerate(objs):
    offs.append(len(out)); out += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
out += b''.join(b'%010d 00000 n \n' % o for o in offs)
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
open(sys.argv[1] if len(sys.argv) > 1 else 'rle-bomb-between.pdf', 'wb').write(out)

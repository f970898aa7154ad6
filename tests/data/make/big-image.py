#!/usr/bin/python3
"""One page (500 x 500 pt) drawing one Flate grey image of W x H pixels over the whole page, a dark
disc on white, as 600-dpi scans of large sheets are.
usage: big-image.py W H OUT.pdf"""
import sys, zlib
W, H, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
cx, cy, r2 = W // 2, H // 2, (min(W, H) // 3) ** 2
co = zlib.compressobj(9)
parts = []
for y in range(H):
    dy = (y - cy) ** 2
    if dy >= r2:
        row = b'\xff' * W
    else:
        import math
        half = int(math.sqrt(r2 - dy))
        row = b'\xff' * (cx - half) + b'\x20' * (2 * half) + b'\xff' * (W - cx - half)
    parts.append(co.compress(row))
parts.append(co.flush())
data = b''.join(parts)
objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>']
content = b'q 500 0 0 500 0 0 cm /Im0 Do Q'
objs.append(b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream')
objs.append(b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n' % (W, H, len(data)) + data + b'\nendstream')
buf = b'%PDF-1.4\n'; offs = []
for i, o in enumerate(objs):
    offs.append(len(buf)); buf += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
x = len(buf)
buf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1) + b''.join(b'%010d 00000 n \n' % o for o in offs)
buf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, x)
open(out, 'wb').write(buf)

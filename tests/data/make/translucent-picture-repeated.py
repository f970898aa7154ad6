"""One image XObject of W x H pixels (soft mask optional) drawn N times small on a page with Do, no Type 3
font, as colour-bitmap fonts draw their glyphs; with PAGES, that many pages share the page's content.
usage: translucent-picture-repeated.py OUT.pdf N W H [smask|plain] [PAGES]"""
import sys
from mkpdf import stream, write
out, n, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
mode = sys.argv[5] if len(sys.argv) > 5 else 'smask'
pages = int(sys.argv[6]) if len(sys.argv) > 6 else 1
cols = 30
content = '\n'.join('q 9 0 0 9 %g %g cm /I1 Do Q' % (20 + 10 * (i % cols), 800 - 14 * (i // cols + 1)) for i in range(n))
alpha = bytes(255 if (x // 8 + y // 8) % 4 else 0 for y in range(h) for x in range(w))
im = b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8' % (w, h)
if mode == 'smask':
    im += b' /SMask 6 0 R'
page = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 340 820] /Resources << /XObject << /I1 5 0 R >> >> /Contents 4 0 R >>'
kids = ['3 0 R'] + ['%d 0 R' % (7 + i) for i in range(pages - 1)]
objs = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join(kids), pages), page,
        stream(b'', content), stream(im, bytes([40, 160, 40] * (w * h))),
        stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8' % (w, h), alpha)]
objs += [page] * (pages - 1)
write(out, objs)

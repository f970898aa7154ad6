#!/usr/bin/env python3
"""picture-pages: documents whose pages draw pictures, read through page by page.
Usage: picture-pages.py shared|own [PAGES] OUT.pdf
- shared (default 500 pages): every page draws one 1600 x 1200 JPEG (made by cjpeg) 120 x 90 points, as a
  report's logo, with a line of text. Decoding it once for the document, not once a page, keeps a reader
  within reach of the peers.
- own (default 300 pages): every page draws its own 40 x 40 Flate picture 200 x 200 points, with a caption.
  Memory at the last page should be what it was at the tenth."""
import os, random, subprocess, sys, zlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tinypdf

mode = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 3 else (500 if mode == 'shared' else 300)
out = sys.argv[-1]


_bases = {}


def picture_rgb(w, h, seed):
    """A smooth picture with some grain, so that JPEG and Flate data have work to do (the grain goes on as
    whole-number arithmetic, fast enough for ten thousand pictures)."""
    if (w, h) not in _bases:
        _bases[(w, h)] = bytes(v for y in range(h) for x in range(w)
                               for v in (x * 224 // w, y * 224 // h, (x + y) * 112 // (w + h) + 64))
    base = _bases[(w, h)]
    n = len(base)
    grain = int.from_bytes(random.Random(seed).randbytes(n), 'big') & int.from_bytes(b'\x1f' * n, 'big')
    return (int.from_bytes(base, 'big') ^ grain).to_bytes(n, 'big')


font = b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
# objects: 1 catalog, 2 pages, 3 shared picture or font, then per page its page, content (and picture)
objs = [b'<< /Type /Catalog /Pages 2 0 R >>', None]
kids = []
if mode == 'shared':
    ppm = b'P6\n1600 1200\n255\n' + picture_rgb(1600, 1200, 3)
    jpeg = subprocess.run(['cjpeg', '-quality', '85'], input=ppm, stdout=subprocess.PIPE, check=True).stdout
    objs.append(b'<< /Type /XObject /Subtype /Image /Width 1600 /Height 1200 /BitsPerComponent 8 '
                b'/ColorSpace /DeviceRGB /Filter /DCTDecode /Length %d >>\nstream\n' % len(jpeg) + jpeg + b'\nendstream')
    objs.append(font)
    for i in range(pages):
        n = len(objs) + 1
        kids.append(n)
        objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Logo 3 0 R >> '
                    b'/Font << /F1 4 0 R >> >> /Contents %d 0 R >>' % (n + 1))
        objs.append(tinypdf.stream(b'', b'q 120 0 0 90 40 730 cm /Logo Do Q BT /F1 12 Tf 40 700 Td '
                                   b'(Page %d of a report with a logo on every page) Tj ET' % (i + 1)))
else:
    objs.append(font)
    for i in range(pages):
        n = len(objs) + 1
        kids.append(n)
        objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im %d 0 R >> '
                    b'/Font << /F1 3 0 R >> >> /Contents %d 0 R >>' % (n + 2, n + 1))
        objs.append(tinypdf.stream(b'', b'q 200 0 0 200 50 500 cm /Im Do Q BT /F1 12 Tf 50 450 Td '
                                   b'(Figure %d) Tj ET' % (i + 1)))
        objs.append(tinypdf.stream(b'/Type /XObject /Subtype /Image /Width 40 /Height 40 /BitsPerComponent 8 '
                                   b'/ColorSpace /DeviceRGB', picture_rgb(40, 40, 100 + i)))
objs[1] = b'<< /Type /Pages /Kids [%s] /Count %d >>' % (b' '.join(b'%d 0 R' % k for k in kids), pages)
tinypdf.write(out, objs)

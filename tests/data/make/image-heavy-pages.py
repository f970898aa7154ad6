#!/usr/bin/python3
"""Pages of photographs drawn small, as scanned or photo-book pages are: each of N pages (default 3) shows six
1600 x 1200 JPEG pictures (DCT, RGB) and one 1600 x 1200 Flate picture, each placed at about 250 x 180 pt.
Drawing costs little per page at 72 dpi; decoding each picture once is most of the work.
Writes image-heavy-pages.pdf beside itself, or to the path given after N."""
import io, os, random, sys, zlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkpdf
from PIL import Image, ImageDraw
n = int(sys.argv[1]) if len(sys.argv) > 1 else 3
W, H = 1600, 1200
rnd = random.Random(3)
def picture(seed):
    im = Image.new('RGB', (W, H))
    d = ImageDraw.Draw(im)
    r = random.Random(seed)
    for y in range(0, H, 8):                       # a gradient sky with noise, and shapes
        d.rectangle([0, y, W, y + 8], fill=(r.randint(60, 90), 120 + y // 12, 200 - y // 10))
    for _ in range(60):
        x, y, s = r.randint(0, W), r.randint(0, H), r.randint(20, 300)
        d.ellipse([x, y, x + s, y + s // 2], fill=(r.randint(0, 255), r.randint(0, 255), r.randint(0, 255)))
    return im
objs = ['<< /Type /Catalog /Pages 2 0 R >>', None]
kids = []
for p in range(n):
    names, c = [], []
    for k in range(7):
        im = picture(p * 7 + k)
        if k < 6:
            b = io.BytesIO(); im.save(b, 'JPEG', quality=85)
            objs.append(mkpdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                                     b'/BitsPerComponent 8 /Filter /DCTDecode' % (W, H), b.getvalue(), compress=False))
        else:
            objs.append(mkpdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                                     b'/BitsPerComponent 8' % (W, H), im.tobytes()))
        names.append('/Im%d %d 0 R' % (k, len(objs)))
        x, y = 40 + (k % 2) * 280, 560 - (k // 2) * 190
        c.append('q 250 0 0 180 %d %d cm /Im%d Do Q' % (x, y, k))
    objs.append(mkpdf.stream(b'', ' '.join(c)))
    cont = len(objs)
    objs.append('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << %s >> >> /Contents %d 0 R >>'
                % (' '.join(names), cont))
    kids.append(len(objs))
objs[1] = '<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % k for k in kids), n)
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'image-heavy-pages.pdf')
mkpdf.write(out, objs)

"""image-masks-resolutions.pdf: images cut to masks of another resolution than their own, as real
writers make them, each drawn 180 pt square: a 64 x 64 gradient under a 200 x 200 stencil circle (a
mask finer than the image), the gradient under a 2 x 2 soft mask and a 3 x 3 image under a 16 x 16
soft mask (soft masks of another size), a 440 x 550 JPEG photograph-like picture under an 8 x 8
stencil /Mask, and a 2 x 2 image with both a soft mask and a colour-key /Mask (the soft mask wins).
The peers draw every image at its own resolution and each mask scaled onto the image's square on
its own. Needs Pillow for the JPEG. Writes the file into tests/data."""
import io
import os

from PIL import Image

import tinypdf


def bits(rows):
    """1-bit rows packed most significant bit first, each row padded to whole bytes."""
    out = bytearray()
    for row in rows:
        for at in range(0, len(row), 8):
            part = row[at:at + 8] + [0] * (8 - len(row[at:at + 8]))
            out.append(sum(b << (7 - i) for i, b in enumerate(part)))
    return bytes(out)


def image(entries, data, compress=True):
    if compress:
        return tinypdf.stream(b'/Type /XObject /Subtype /Image ' + entries, data)
    return b'<< /Type /XObject /Subtype /Image %s /Length %d >>\nstream\n' % (entries, len(data)) + data + \
        b'\nendstream'


grad = bytes(v for y in range(64) for x in range(64) for v in (x * 4, y * 4, 128))
circle = [[0 if (x - 99.5) ** 2 + (y - 99.5) ** 2 < 95 ** 2 else 1 for x in range(200)] for y in range(200)]
nine = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255, 128, 128, 128, 0, 0, 0,
              255, 128, 0])
radial = bytes(max(0, 255 - int(((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5 * 32)) for y in range(16) for x in range(16))
photo = Image.new('RGB', (440, 550))
px = photo.load()
for y in range(550):
    for x in range(440):
        px[x, y] = (x * 255 // 440, y * 255 // 550, 128 + (x ^ y) % 64)
jpeg = io.BytesIO()
photo.save(jpeg, 'JPEG', quality=90)
checks = [[1 if (x + y) % 3 == 0 else 0 for x in range(8)] for y in range(8)]

rgb = b'/ColorSpace /DeviceRGB /BitsPerComponent 8'
gray = b'/ColorSpace /DeviceGray /BitsPerComponent 8'
objs = [
    # 5: gradient under a finer stencil, 6 its mask
    image(b'/Width 64 /Height 64 %s /Mask 6 0 R' % rgb, grad),
    image(b'/Width 200 /Height 200 /ImageMask true /BitsPerComponent 1', bits(circle)),
    # 7: gradient under a 2 x 2 soft mask, 8 the mask
    image(b'/Width 64 /Height 64 %s /SMask 8 0 R' % rgb, grad),
    image(b'/Width 2 /Height 2 %s' % gray, bytes([0, 255, 128, 255])),
    # 9: 3 x 3 image under a 16 x 16 soft mask, 10 the mask
    image(b'/Width 3 /Height 3 %s /SMask 10 0 R' % rgb, nine),
    image(b'/Width 16 /Height 16 %s' % gray, radial),
    # 11: JPEG under an 8 x 8 stencil, 12 the mask
    image(b'/Width 440 /Height 550 %s /Filter /DCTDecode /Mask 12 0 R' % rgb, jpeg.getvalue(), compress=False),
    image(b'/Width 8 /Height 8 /ImageMask true /BitsPerComponent 1', bits(checks)),
    # 13: soft mask and colour key, 14 the soft mask
    image(b'/Width 2 /Height 2 %s /SMask 14 0 R /Mask [250 255 0 10 0 10]' % rgb,
          bytes([0, 128, 0, 255, 0, 0, 0, 128, 0, 255, 0, 0])),
    image(b'/Width 2 /Height 2 %s' % gray, bytes([64, 128, 192, 255])),
]
content = ' '.join([
    'q 180 0 0 180 30 590 cm /A Do Q',
    'q 180 0 0 180 220 590 cm /B Do Q',
    'q 180 0 0 180 410 590 cm /C Do Q',
    'q 180 0 0 225 30 340 cm /D Do Q',
    'q 180 0 0 180 220 380 cm /E Do Q',
])
page = tinypdf.one_page(612, 792, {}, content, objs)
page[2] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /A 5 0 R /B 7 0 R '
           b'/C 9 0 R /D 11 0 R /E 13 0 R >> >> /Contents 4 0 R >>')
tinypdf.write(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'image-masks-resolutions.pdf'), page)

"""image-strips-seams.pdf: one picture (a blue ramp, no white) drawn as 40 image XObjects, horizontal
strips placed edge to edge, as scanners and print formats write pages. Drawn as one continuous
picture: an image's straight edges cover whole pixels, so no light line shows at the seams.
Writes the file into tests/data."""
import os

import tinypdf

W, H, N = 300, 400, 40  # picture pixels; strips
rows = H // N
strip = bytearray()
for y in range(rows):
    for x in range(W):
        strip += bytes((40, 90 + (x * 120) // W, 200))
# Page units: the picture is 216 x 288 pt at (40, 40); strip k from the top.
h = 288.0 / N
content = '\n'.join('q 216 0 0 %.4f 40 %.4f cm /Im%d Do Q' % (h, 40 + 288 - (k + 1) * h, k) for k in range(N))
xobjects = ' '.join('/Im%d %d 0 R' % (k, 5 + k) for k in range(N))
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 296 368] /Resources << /XObject << %s >> >> '
    b'/Contents 4 0 R >>' % xobjects.encode(),
    tinypdf.stream(b'', content.encode('latin-1')),
] + [tinypdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                    b'/BitsPerComponent 8' % (W, rows), bytes(strip)) for _ in range(N)]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'image-strips-seams.pdf'), objs)

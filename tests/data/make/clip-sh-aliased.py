"""clip-sh-aliased.pdf: shapes painted the way many producers write gradients: a circle and a
triangle set as the clip (W n), then an axial and a radial shading painted through them with sh.
The clip's edges are smoothed as a fill's are. Writes the file into tests/data."""
import os

import tinypdf


def circle(cx, cy, r):
    k = 0.5523 * r
    return ('%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c h' %
            (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
             cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy))


ax = ('<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 280 0] /Function << /FunctionType 2 /Domain [0 1] '
      '/C0 [0.1 0.3 0.9] /C1 [0.9 0.2 0.1] /N 1 >> >>')
rad = ('<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [220 80 0 220 80 70] /Function << /FunctionType 2 '
       '/Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >>')
content = ('q %s W n /Ax sh Q\n' % circle(80, 80, 60) +
           'q 150 20 m 290 40 l 200 150 l h W n /Rad sh Q\n')
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 160] /Resources << /Shading << /Ax %s /Rad %s >> >> '
     '/Contents 4 0 R >>' % (ax, rad)).encode('latin-1'),
    tinypdf.stream(b'', content.encode('latin-1')),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'clip-sh-aliased.pdf'), objs)

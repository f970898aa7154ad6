"""multiply-shading-pattern.pdf: a rectangle filled with an axial shading pattern (red to green,
left to right) under /BM /Multiply on a white page, once through a form XObject (top) and once
in the page itself (bottom). Multiplying with white changes nothing: the plain gradient,
(128, 128, 0) in its middle. Writes the file into tests/data."""
import os

import tinypdf


def pattern(matrix):
    return ('<< /Type /Pattern /PatternType 2 %s/Shading << /ShadingType 2 /ColorSpace /DeviceRGB '
            '/Coords [0 0 500 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> '
            '>> >>' % matrix).encode('latin-1')


content = (b'q /GM gs q 1 0 0 1 50 450 cm /Fm1 Do Q Q\n'
           b'q /GM gs /Pattern cs /P1 scn 50 150 500 200 re f Q')
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm1 5 0 R >> '
    b'/ExtGState << /GM << /BM /Multiply >> >> /Pattern << /P1 7 0 R >> >> /Contents 4 0 R >>',
    tinypdf.stream(b'', content),
    tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 500 200] /Resources << /Pattern << /P1 6 0 R >> >>',
                   b'/Pattern cs /P1 scn 0 0 500 200 re f'),
    pattern(''),
    pattern('/Matrix [1 0 0 1 50 150] '),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'multiply-shading-pattern.pdf'), objs)

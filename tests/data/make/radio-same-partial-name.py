"""radio-same-partial-name.pdf: two radio groups with the same partial name "g" under the parents
"a" and "b" (fully qualified "a.g" and "b.g"), as a form merged from copies of one form is written.
Both start on "x"; setting "a.g" to "y" must leave "b.g" on "x". Writes the file into tests/data."""
import os

from mkpdf import stream, write

on = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 g 4 4 12 12 re f', False)
off = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 G 0.5 0.5 19 19 re s', False)


def w(parent, x, y, state, cur):
    return (b'<< /Type /Annot /Subtype /Widget /Parent %d 0 R /Rect [%d %d %d %d] /F 4 /P 3 0 R /AS /%s '
            b'/AP << /N << /%s 16 0 R /Off 17 0 R >> >> >>' % (parent, x, y, x + 20, y + 20, cur, state))


objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Annots [8 0 R 9 0 R 10 0 R 11 0 R] /Contents 18 0 R '
    b'/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>',
    b'<< /T (a) /Kids [6 0 R] >>',
    b'<< /T (b) /Kids [7 0 R] >>',
    b'<< /FT /Btn /Ff 49152 /T (g) /Parent 4 0 R /V /x /Kids [8 0 R 9 0 R] >>',
    b'<< /FT /Btn /Ff 49152 /T (g) /Parent 5 0 R /V /x /Kids [10 0 R 11 0 R] >>',
    w(6, 40, 80, b'x', b'x'), w(6, 100, 80, b'y', b'Off'),
    w(7, 40, 30, b'x', b'x'), w(7, 100, 30, b'y', b'Off'),
    b'null', b'null', b'null', b'null',
    on, off,
    stream(b'', b'BT /F1 10 Tf 5 86 Td (a.g) Tj 0 -50 Td (b.g) Tj 60 70 Td (x) Tj 60 0 Td (y) Tj ET', False),
]
here = os.path.dirname(os.path.abspath(__file__))
write(os.path.join(here, '..', 'radio-same-partial-name.pdf'), objs)

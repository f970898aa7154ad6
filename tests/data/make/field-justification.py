"""field-justification.pdf: text fields of every justification without appearances, /DA
Helvetica at 12 points: a single-line field set right (/Q 2), one centred (/Q 1), a multi-line
one centred and one set right, a comb field of 11 cells (/MaxLen 11), a single-line field set
left, a comb of 11 cells whose /Ff and /MaxLen are on its parent field (a widget as its kid), a
comb of 11 cells at an automatic size (/DA Helvetica 0), and a field set right by the /Q of its
parent field. Filled, each value must sit where readers that draw fields themselves put it. Writes the
file into tests/data."""
import os

import tinypdf


def widget(name, rect, extra):
    return (b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (%s) /FT /Tx /Rect [%s] '
            b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/Helv 12 Tf 0 g) %s >>' % (name, rect, extra))


objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R 14 0 R 15 0 R] '
    b'/DR << /Font << /Helv 11 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Resources << /Font << /Helv 11 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 13 0 R 14 0 R 16 0 R] >>',
    tinypdf.stream(b'', b'BT /Helv 10 Tf 40 475 Td (Justified fields) Tj ET'),
    widget(b'right', b'40 430 360 454', b'/Q 2'),
    widget(b'centre', b'40 390 360 414', b'/Q 1'),
    widget(b'multicentre', b'40 300 240 370', b'/Q 1 /Ff 4096'),
    widget(b'multiright', b'40 210 240 280', b'/Q 2 /Ff 4096'),
    widget(b'comb', b'40 160 370 184', b'/Ff 16777216 /MaxLen 11'),
    widget(b'left', b'40 110 360 134', b'/Q 0'),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    b'<< /T (kidcomb) /FT /Tx /Ff 16777216 /MaxLen 11 /DA (/Helv 12 Tf 0 g) /Kids [13 0 R] >>',
    b'<< /Type /Annot /Subtype /Widget /Parent 12 0 R /P 3 0 R /F 4 /Rect [40 60 370 84] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> >>',
    widget(b'autocomb', b'40 20 370 44', b'/Ff 16777216 /MaxLen 11').replace(b'/Helv 12 Tf', b'/Helv 0 Tf'),
    b'<< /T (kidright) /FT /Tx /Q 2 /DA (/Helv 12 Tf 0 g) /Kids [16 0 R] >>',
    b'<< /Type /Annot /Subtype /Widget /Parent 15 0 R /P 3 0 R /F 4 /Rect [40 136 360 158] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> >>',
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'field-justification.pdf'), objs)

"""form-appearance-odd-boxes.pdf: three text fields whose normal appearances are form XObjects
with boxes and matrices that are not plain rectangles and matrices: a /Matrix of four entries
(no matrix), an upside-down /BBox with a /Matrix of seven entries, and a /BBox of five entries.
Viewers draw "GHI", "JKL" and "MNO" as the appearances; flattening must place each as a form
with a four-number /BBox and, if any, a six-number /Matrix. Writes the file into tests/data."""
import os

import tinypdf


def appearance(value, entries):
    return tinypdf.stream(b'/Type /XObject /Subtype /Form /Resources << /Font << /Helv 9 0 R >> >> ' + entries,
                          b'/Tx BMC q BT /Helv 12 Tf 0 g 2 7 Td (' + value + b') Tj ET Q EMC')


def widget(name, value, y, ap):
    return (b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (%s) /V (%s) /DA (/Helv 12 Tf 0 g) '
            b'/Rect [20 %d 220 %d] /F 4 /P 3 0 R /AP << /N %d 0 R >> >>' % (name, value, y, y + 24, ap))


objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DR << /Font << /Helv 9 0 R >> >> '
    b'/DA (/Helv 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R 6 0 R] >>',
    widget(b'Short', b'GHI', 150, 7),
    widget(b'Turned', b'JKL', 100, 8),
    widget(b'Long', b'MNO', 50, 10),
    appearance(b'GHI', b'/BBox [0 0 200 24] /Matrix [1 0 0 1]'),
    appearance(b'JKL', b'/BBox [200 24 0 0] /Matrix [1 0 0 1 0 0 0]'),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    appearance(b'MNO', b'/BBox [0 0 200 24 5]'),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'form-appearance-odd-boxes.pdf'), objs)

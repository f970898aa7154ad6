"""need-appearances-form.pdf: a form that asks readers to draw its fields (/NeedAppearances true)
and gives no appearances but one: a text field holding "Good morning", a combo box holding "Plain",
two empty text fields, and a text field holding "Stale value" whose appearance is empty (written
before the value), all /DA Helvetica. Filled with Greek in one empty field and Latin in the
other, every value must still be drawn by readers that draw fields themselves and by those that
only draw appearances. Writes the file into tests/data."""
import os

import tinypdf


def widget(name, rect, extra):
    return (b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (%s) /Rect [%s] '
            b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/Helv 12 Tf 0 g) %s >>' % (name, rect, extra))


objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R] /NeedAppearances true '
    b'/DR << /Font << /Helv 9 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 250] /Resources << /Font << /Helv 9 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R] >>',
    tinypdf.stream(b'', b'BT /Helv 10 Tf 40 225 Td (A form readers draw) Tj ET'),
    widget(b'greeting', b'40 180 360 204', b'/FT /Tx /V (Good morning)'),
    widget(b'choice', b'40 130 360 154', b'/FT /Ch /Ff 131072 /Opt [(Plain) (Fancy)] /V (Plain)'),
    widget(b'greek', b'40 80 360 104', b'/FT /Tx'),
    widget(b'latin', b'40 30 360 54', b'/FT /Tx'),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    widget(b'stale', b'200 4 360 26', b'/FT /Tx /V (Stale value) /AP << /N 11 0 R >>'),
    tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 160 22]', b''),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'need-appearances-form.pdf'), objs)

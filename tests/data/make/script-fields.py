"""script-fields.pdf: one field of each layout the appearances write text in, /DA Helvetica (a
standard font that encodes only the ANSI code page), no appearances yet: a single-line, a
multi-line, a comb (10 cells) and an automatically sized text field, a combo box and a list box
whose one option is Hebrew (UTF-16BE). Filled with Arabic or Hebrew, the values must be shown in
fonts that have the letters; filled with Latin text, in Helvetica as before. Writes the file into
tests/data."""
import os

import tinypdf


def utf16(text):
    return b'<FEFF' + text.encode('utf-16-be').hex().upper().encode() + b'>'


def widget(name, rect, extra=b''):
    return (b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (%s) /Rect [%s] '
            b'/MK << /BC [0 0 0] /BG [1 1 1] >> %s >>' % (name, rect, extra))


option = utf16('\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd')
objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] '
    b'/DR << /Font << /Helv 11 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Resources << /Font << /Helv 11 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>',
    tinypdf.stream(b'', b'BT /Helv 10 Tf 40 470 Td (Fields in other scripts) Tj ET'),
    widget(b'single', b'40 420 360 444', b'/FT /Tx /DA (/Helv 12 Tf 0 g)'),
    widget(b'multi', b'40 330 240 400', b'/FT /Tx /Ff 4096 /DA (/Helv 12 Tf 0 g)'),
    widget(b'comb', b'40 280 360 304', b'/FT /Tx /Ff 16777216 /MaxLen 10 /DA (/Helv 12 Tf 0 g)'),
    widget(b'auto', b'40 210 360 250', b'/FT /Tx /DA (/Helv 0 Tf 0 g)'),
    widget(b'combo', b'40 160 360 184', b'/FT /Ch /Ff 131072 /Opt [%s (Plain)] /DA (/Helv 12 Tf 0 g)' % option),
    widget(b'list', b'40 100 360 124', b'/FT /Ch /Opt [%s (Plain)] /DA (/Helv 12 Tf 0 g)' % option),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'script-fields.pdf'), objs)

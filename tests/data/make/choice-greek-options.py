"""choice-greek-options.pdf: a combo box "city" and a list box "towns" whose options are Greek
text in UTF-16BE, written three ways: an [export display] pair with an ASCII export value and a
hex display text, a pair of two literal strings that begin with FE FF, and a plain hex string.
The combo holds Θεσσαλονίκη. /DA Helvetica, no appearances. Writes the file into tests/data."""
import os

import tinypdf


def hex16(text):
    return b'<FEFF' + text.encode('utf-16-be').hex().upper().encode() + b'>'


def literal16(text):
    raw = b'\xfe\xff' + text.encode('utf-16-be')
    return b'(' + raw.replace(b'\\', b'\\\\').replace(b'(', b'\\(').replace(b')', b'\\)') + b')'


opt = (b'[[(ath) ' + hex16('Αθήνα') + b'] [' + literal16('Θεσσαλονίκη') + b' ' + literal16('Θεσσαλονίκη') + b'] ' +
       hex16('Ηράκλειο') + b']')


def widget(name, rect, extra):
    return (b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Ch /T (%s) /Rect [%s] /Opt %s '
            b'/DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] /BG [1 1 1] >> %s >>' % (name, rect, opt, extra))


objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] '
    b'/DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /Helv 7 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R] >>',
    tinypdf.stream(b'', b'BT /Helv 10 Tf 20 176 Td (City and towns) Tj ET'),
    widget(b'city', b'20 136 200 160', b'/Ff 131072 /V ' + literal16('Θεσσαλονίκη')),
    widget(b'towns', b'20 40 200 120', b''),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'choice-greek-options.pdf'), objs)

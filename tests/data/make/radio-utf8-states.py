"""radio-utf8-states.pdf: a radio group "g" whose two on-states are names written in UTF-8 (αλφα,
βητα) and a check box "c" whose on-state is "Sí" in UTF-8, as forms in other scripts name their
states. Each appearance draws a filled square when on. Writes the file into tests/data."""
import os

from mkpdf import stream, write

ALPHA = b'#CE#B1#CE#BB#CF#86#CE#B1'
BETA = b'#CE#B2#CE#B7#CF#84#CE#B1'
SI = b'S#C3#AD'
on = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 g 4 4 12 12 re f', False)
off = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 G 0.5 0.5 19 19 re s', False)
objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R 6 0 R 7 0 R] /Contents 10 0 R '
    b'/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>',
    b'<< /FT /Btn /Ff 49152 /T (g) /V /Off /Kids [5 0 R 6 0 R] >>',
    b'<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 60 40 80] /F 4 /AS /Off /AP << /N << /' + ALPHA +
    b' 8 0 R /Off 9 0 R >> >> >>',
    b'<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [80 60 100 80] /F 4 /AS /Off /AP << /N << /' + BETA +
    b' 8 0 R /Off 9 0 R >> >> >>',
    b'<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Off /Rect [20 20 40 40] /F 4 /AS /Off /AP << /N << /' +
    SI + b' 8 0 R /Off 9 0 R >> >> >>',
    on, off,
    stream(b'', b'BT /F1 10 Tf 45 66 Td (alpha) Tj 60 0 Td (beta) Tj -60 -40 Td (check) Tj ET', False),
]
here = os.path.dirname(os.path.abspath(__file__))
write(os.path.join(here, '..', 'radio-utf8-states.pdf'), objs)

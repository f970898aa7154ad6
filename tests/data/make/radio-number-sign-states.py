"""Radio groups and check boxes whose state names hold a literal number sign, written #23 as the
name syntax asks. Writes into tests/data:

radio-state-number-sign-hex.pdf: a radio group "g" with the on-states No#41 and No#42 and a check
box "c" with the on-state Yes#41: "#4x" is two bytes of the name, never an escape.
radio-escaped-text-states.pdf: the same form whose states are the text "#ce#b1#ce#bb#cf#86#ce#b1",
"#ce#b2#ce#b7#cf#84#ce#b1" and "S#c3#ad", as one form writer stores non-Latin state names (the
escapes of UTF-8 αλφα, βητα and Sí kept as text).

Each appearance draws a filled square when on."""
import os

from mkpdf import stream, write


def form(path, alpha, beta, si):
    on = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 g 4 4 12 12 re f', False)
    off = stream(b'/Type /XObject /Subtype /Form /BBox [0 0 20 20]', b'0 G 0.5 0.5 19 19 re s', False)
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] >> >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R 6 0 R 7 0 R] /Contents 10 0 R '
        b'/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>',
        b'<< /FT /Btn /Ff 49152 /T (g) /V /Off /Kids [5 0 R 6 0 R] >>',
        b'<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 60 40 80] /F 4 /AS /Off /AP << /N << /' + alpha +
        b' 8 0 R /Off 9 0 R >> >> >>',
        b'<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [80 60 100 80] /F 4 /AS /Off /AP << /N << /' + beta +
        b' 8 0 R /Off 9 0 R >> >> >>',
        b'<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Off /Rect [20 20 40 40] /F 4 /AS /Off /AP << /N << /' +
        si + b' 8 0 R /Off 9 0 R >> >> >>',
        on, off,
        stream(b'', b'BT /F1 10 Tf 45 66 Td (alpha) Tj 60 0 Td (beta) Tj -60 -40 Td (check) Tj ET', False),
    ]
    write(path, objs)


def as_text(escaped):
    """The name whose bytes are the text of Escaped: every number sign written #23."""
    return escaped.replace(b'#', b'#23')


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
form(os.path.join(here, 'radio-state-number-sign-hex.pdf'), b'No#2341', b'No#2342', b'Yes#2341')
form(os.path.join(here, 'radio-escaped-text-states.pdf'), as_text(b'#ce#b1#ce#bb#cf#86#ce#b1'),
     as_text(b'#ce#b2#ce#b7#cf#84#ce#b1'), as_text(b'S#c3#ad'))

"""in.pdf: the document the README's snippets work on, one after the other: three pages of text and
a text field named "Name" on page 1 (with an appearance), encrypted with the user password
"user-password" (owner "owner", AES-128, through qpdf). Writes the file beside this script."""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'data', 'make'))
import tinypdf  # noqa: E402

lines = ['The README snippets page %d' % n for n in (1, 2, 3)]
objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R] /DA (/Helv 12 Tf 0 g) '
    b'/DR << /Font << /Helv 8 0 R >> >> >> >>',
    b'<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>',
]
for n in range(3):
    annots = b' /Annots [9 0 R]' if n == 0 else b''
    objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 8 0 R >> >> '
                b'/Contents %d 0 R%s >>' % (6 + n if n < 2 else 11, annots))
objs += [
    tinypdf.stream(b'', b'BT /F1 18 Tf 72 720 Td (%s) Tj 0 -40 Td (Name:) Tj ET' % lines[0].encode()),
    tinypdf.stream(b'', b'BT /F1 18 Tf 72 720 Td (%s) Tj ET' % lines[1].encode()),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    b'<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R '
    b'/Rect [140 672 400 696] /MK << /BC [0 0 0] >> /AP << /N 10 0 R >> >>',
    tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 260 24] /Resources << /Font << /Helv 8 0 R >> >>',
                   b'0 0 0 RG 0.5 0.5 259 23 re S'),
    tinypdf.stream(b'', b'BT /F1 18 Tf 72 720 Td (%s) Tj ET' % lines[2].encode()),
]
plain = os.path.join(here, 'in-plain.pdf')
tinypdf.write(plain, objs)
subprocess.run(['qpdf', '--encrypt', 'user-password', 'owner', '128', '--use-aes=y', '--', plain,
                os.path.join(here, 'in.pdf')], check=True)
os.remove(plain)

"""auto-size-fields.pdf: two text fields whose /DA asks for an automatic size (0 Tf), without
appearances: a single-line one 350 x 49 points and a multi-line one 200 x 80 points, each with a
thin border in /MK. Filled, the single-line value is set as large as the box's height and width
allow, the multi-line one wrapped inside its box at 12 points or less. Writes the file into
tests/data."""
import os

import tinypdf

objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DR << /Font << /Helv 7 0 R >> >> '
    b'/DA (/Helv 0 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv 7 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R] >>',
    tinypdf.stream(b'', b'BT /Helv 12 Tf 50 700 Td (Automatic sizes) Tj ET'),
    b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx /T (single) /Rect [50 600 400 649] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/Helv 0 Tf 0 g) >>',
    b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx /Ff 4096 /T (multi) /Rect [50 450 250 530] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/Helv 0 Tf 0 g) >>',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'auto-size-fields.pdf'), objs)

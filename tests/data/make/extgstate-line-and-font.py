"""extgstate-line-and-font.pdf: an ExtGState that sets the line width, cap, join, miter limit,
dash and font (/LW 10 /LC 1 /LJ 1 /ML 2 /D [[0 20] 0] /Font [Courier 36]), applied with gs after
the content chose Times-Italic at 12 pt. Readers draw "Courier from gs" in Courier at 36 pt and
both lines as round dots 10 wide. Writes the file into tests/data."""
import os

import tinypdf

CONTENT = b'/F1 12 Tf /GS1 gs BT 20 100 Td (Courier from gs) Tj ET 30 40 m 380 40 l S 30 70 m 200 60 l 370 70 l S'

objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 150] /Resources << /ExtGState << /GS1 5 0 R >> '
    b'/Font << /F0 6 0 R /F1 7 0 R >> >> /Contents 4 0 R >>',
    tinypdf.stream(b'', CONTENT),
    b'<< /Type /ExtGState /LW 10 /LC 1 /LJ 1 /ML 2 /D [[0 20] 0] /Font [6 0 R 36] >>',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>',
]
tinypdf.write(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'extgstate-line-and-font.pdf'), objs)

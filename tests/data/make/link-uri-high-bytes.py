"""link-uri-high-bytes.pdf: strings and names that hold bytes above 127 where the drivers print
them: link URIs in PDFDocEncoding (E9, 80, FF), in UTF-8 and in UTF-16BE with a byte-order mark,
a GoToR file name in PDFDocEncoding, an action type, an annotation subtype, a font resource name
and a /BaseFont that are no UTF-8. Writes the file into tests/data."""
import os

import tinypdf

objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F#E91 5 0 R >> >> '
    b'/Contents 4 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>',
    tinypdf.stream(b'', b'BT /F#E91 12 Tf 20 20 Td (Caf\\351) Tj ET'),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helv#E9tica#80 /Encoding /WinAnsiEncoding >>',
    b'<< /Type /Annot /Subtype /Link /Rect [10 150 100 170] /Border [0 0 0] '
    b'/A << /S /URI /URI (http://example.org/caf\\351/\\200\\377) >> >>',
    b'<< /Type /Annot /Subtype /Link /Rect [10 120 100 140] /Border [0 0 0] '
    b'/A << /S /URI /URI (http://example.org/\\303\\251t\\303\\251) >> >>',
    b'<< /Type /Annot /Subtype /Link /Rect [10 90 100 110] /Border [0 0 0] '
    b'/A << /S /URI /URI <FEFF0068007400740070003A002F002F0078002E006F00720067002F00FC> >> >>',
    b'<< /Type /Annot /Subtype /Link /Rect [110 150 200 170] /Border [0 0 0] '
    b'/A << /S /GoToR /F (r\\351sum\\351.pdf) /D [0 /Fit] >> >>',
    b'<< /Type /Annot /Subtype /Link /Rect [110 120 200 140] /Border [0 0 0] /A << /S /Caf#E9 >> >>',
    b'<< /Type /Annot /Subtype /Sq#FCare /Rect [110 90 200 110] /Contents (Caf\\351 \\200) >>',
]
tinypdf.write(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'link-uri-high-bytes.pdf'), objs)

"""text-field-helv.pdf: one empty text field "Name" (/DA Helvetica 12, WinAnsi) on a 300 x 100
page. Writes the file into the current folder."""
from mkpdf import write

write('text-field-helv.pdf', [
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DR << /Font << /Helv 5 0 R >> >> '
    '/DA (/Helv 0 Tf 0 g) >> >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Annots [4 0 R] >>',
    '<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [20 40 280 60] /F 4 /P 3 0 R '
    '/DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
])

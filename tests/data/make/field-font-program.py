"""field-font-program.pdf: a text field whose /DA font is a TrueType program embedded in the form
(/Encoding /WinAnsiEncoding, so its simple font encodes no Greek), a subset of DejaVu Sans that
keeps Basic Latin and Greek under its (3,1) Unicode map, renamed "VqForm Sans" so that no
installed font shares its name. The first field ("name") finds the font in the form's /DR, the
second ("own") only in the resources of its current appearance. Filled with Greek, the value must be shown in a composite font
over this program; Hebrew, which the program lacks, in an installed font. Needs hb-subset (the
HarfBuzz utilities) and fonts-dejavu-core. Writes the file into tests/data."""
import os
import subprocess
import tempfile

import tinypdf

SOURCE = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'

with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, 'sub.ttf')
    subprocess.run(['hb-subset', SOURCE, '--unicodes=20-7E,370-3FF', '--output-file=' + out], check=True)
    program = open(out, 'rb').read()
# Same-length renames in the name table (Macintosh and Windows records); checksums are not read.
program = program.replace(b'DejaVu', b'VqForm').replace('DejaVu'.encode('utf-16-be'), 'VqForm'.encode('utf-16-be'))
assert b'DejaVu' not in program

objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 9 0 R] '
    b'/DR << /Font << /VqF 6 0 R >> >> /DA (/VqF 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /VqF 6 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 9 0 R] >>',
    tinypdf.stream(b'', b'BT /VqF 10 Tf 40 170 Td (A field in its own font) Tj ET'),
    b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (name) /FT /Tx /Rect [40 100 360 124] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/VqF 12 Tf 0 g) >>',
    b'<< /Type /Font /Subtype /TrueType /BaseFont /VqFormSans /Encoding /WinAnsiEncoding '
    b'/FontDescriptor 7 0 R >>',
    b'<< /Type /FontDescriptor /FontName /VqFormSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
    b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>',
    tinypdf.stream(b'/Length1 %d' % len(program), program),
    b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (own) /FT /Tx /Rect [40 40 360 64] '
    b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (/VqW 12 Tf 0 g) /AP << /N 10 0 R >> >>',
    tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 320 24] /Resources << /Font << /VqW 6 0 R >> >>',
                   b'/Tx BMC EMC'),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'field-font-program.pdf'), objs)

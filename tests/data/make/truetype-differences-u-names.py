"""truetype-differences-u-names.pdf: a non-symbolic TrueType font (a DejaVu Serif subset with a
(3,1) map and no glyph names) whose /Differences, without a base encoding, name each
glyph as uniXXXX or uXXXX to uXXXXXX (one with a suffix); the codes are 33 on, where the maps
hold nothing. Needs the fontTools Python package; writes the file into tests/data."""
import io
import os


import tinypdf

SOURCE = '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'
GLYPHS = [('Ж', 'uni0416'), ('и', 'uni0438'), ('з', 'u0437'), ('н', 'u043D'), ('ь', 'uni044C'),
          ('€', 'u20AC'), ('Ω', 'uni03A9'), ('ñ', 'u00F1'), ('ß', 'uni00DF'), ('Œ', 'u00152'),
          ('æ', 'u0000E6'), ('Æ', 'uni00C6.alt')]
FIRST = 33

font = tinypdf.subset_font(SOURCE, ''.join(c for c, _ in GLYPHS))
font['cmap'].tables = [t for t in font['cmap'].tables if t.platformID == 3]
font['post'].formatType = 3.0  # no glyph names: only the names' Unicode values lead to glyphs
buf = io.BytesIO()
font.save(buf)
program = buf.getvalue()

cmap, hmtx, upem = font.getBestCmap(), font['hmtx'], font['head'].unitsPerEm
codes = range(FIRST, FIRST + len(GLYPHS))
widths = ' '.join(str(round(hmtx[cmap[ord(c)]][0] * 1000 / upem)) for c, _ in GLYPHS)
names = ' '.join('/' + n for _, n in GLYPHS)
content = 'BT /F1 30 Tf 15 45 Td (%s) Tj ET' % ''.join('\\%03o' % c for c in codes)
objs = tinypdf.one_page(400, 110, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSerif /FirstChar %d /LastChar %d '
    '/Widths [%s] /Encoding << /Type /Encoding /Differences [%d %s] >> /FontDescriptor 6 0 R >>'
    % (codes[0], codes[-1], widths, FIRST, names),
    '<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSerif /Flags 32 /FontBBox [-770 -347 2105 1109] '
    '/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>',
    tinypdf.stream(b'/Length1 %d' % len(program), program),
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'truetype-differences-u-names.pdf'), objs)

"""otf-cff-simple-suffixed-names.pdf: a simple font (/Subtype /TrueType, non-symbolic, no
/BaseEncoding) whose FontFile2 is an OpenType program with name-keyed CFF outlines (a Nimbus Sans
subset); its /Differences name small capitals 'o.sc', 'p.sc', ... that only the CFF charset
knows (the capitals renamed). "openmagazin" in small capitals.
Needs the fontTools Python package; writes the file into tests/data."""
import io
import os

from fontTools.ttLib import TTFont

import tinypdf

WORD = 'openmagazin'
font = tinypdf.subset_font('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf', WORD + WORD.upper())
for tag in ('GSUB', 'GPOS', 'GDEF'):
    if tag in font:
        del font[tag]
# The capitals become the small capitals 'x.sc'; the lower-case letters keep their names.
renamed = {c.upper(): c + '.sc' for c in set(WORD)}
order = [renamed.get(g, g) for g in font.getGlyphOrder()]
top = font['CFF '].cff.topDictIndex[0]
strings = top.CharStrings
strings.charStrings = {renamed.get(k, k): v for k, v in strings.charStrings.items()}
top.charset = [renamed.get(g, g) for g in top.charset]
font['hmtx'].metrics = {renamed.get(k, k): v for k, v in font['hmtx'].metrics.items()}
for table in font['cmap'].tables:
    table.cmap = {c: renamed.get(g, g) for c, g in table.cmap.items()}
font.setGlyphOrder(order)
saved = io.BytesIO()
font.save(saved)
program = saved.getvalue()
assert program[:4] == b'OTTO' and 'o.sc' in TTFont(io.BytesIO(program)).getGlyphOrder()

upm = font['head'].unitsPerEm
letters = sorted(set(WORD))
codes = {c: 128 + i for i, c in enumerate(letters)}
differences = '128 ' + ' '.join('/' + c + '.sc' for c in letters)
widths = ' '.join(str(round(font['hmtx'][c + '.sc'][0] * 1000 / upm)) for c in letters)
content = 'BT /F1 36 Tf 20 40 Td <%s> Tj ET' % ''.join('%02X' % codes[c] for c in WORD)
objs = tinypdf.one_page(360, 110, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SansSC /FirstChar 128 /LastChar %d /Widths [%s] '
    '/Encoding << /Type /Encoding /Differences [%s] >> /FontDescriptor 6 0 R >>'
    % (127 + len(letters), widths, differences),
    '<< /Type /FontDescriptor /FontName /ABCDEF+SansSC /Flags 32 /FontBBox [-200 -300 1200 900] '
    '/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>',
    tinypdf.stream(b'/Length1 %d' % len(program), program),
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'otf-cff-simple-suffixed-names.pdf'), objs)

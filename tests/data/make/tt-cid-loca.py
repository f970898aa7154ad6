"""tt-loca-format-256.pdf: a CIDFontType2 (Identity-H, no /CIDToGIDMap, a /ToUnicode map) whose
embedded TrueType program (a Liberation Sans Bold subset) has long (4-byte) loca offsets while
head.indexToLocFormat reads 256, the field's two bytes swapped; "LINE UP 42" by glyph index.
tt-cid-tables-shifted-one-byte.pdf: the same page, the program with one byte dropped after its
table directory, so no table reads where the directory says: an installed face draws the text,
its characters taken from /ToUnicode.
Needs the fontTools Python package; writes the files into tests/data."""
import io
import os
import struct

from fontTools.ttLib import TTFont

import tinypdf

TEXT = 'LINE UP 42'
font = tinypdf.subset_font('/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf', TEXT)
for tag in ('GSUB', 'GPOS', 'GDEF', 'FFTM'):
    if tag in font:
        del font[tag]
best = font.getBestCmap()
order = font.getGlyphOrder()
gids = [order.index(best[ord(ch)]) for ch in TEXT]
saved = io.BytesIO()
font.save(saved)
reader = TTFont(io.BytesIO(saved.getvalue())).reader
tables = {tag: bytearray(reader[tag]) for tag in reader.keys()}
if struct.unpack('>h', tables['head'][50:52])[0] == 0:
    # Short offsets written long.
    short = struct.unpack('>%dH' % (len(tables['loca']) // 2), tables['loca'])
    tables['loca'] = bytearray(struct.pack('>%dI' % len(short), *(2 * o for o in short)))
tables['head'][50:52] = struct.pack('>H', 256)
program = tinypdf.sfnt({tag: bytes(data) for tag, data in tables.items()})

upm = font['head'].unitsPerEm
widths = ' '.join('%d [%d]' % (g, round(font['hmtx'][order[g]][0] * 1000 / upm)) for g in sorted(set(gids)))
pairs = sorted(set(zip(gids, TEXT)))
tounicode = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def '
             '/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar %s endbfchar '
             'endcmap CMapName currentdict /CMap defineresource pop end end' %
             (len(pairs), ' '.join('<%04X> <%04X>' % (g, ord(ch)) for g, ch in pairs)))
content = 'BT /F1 40 Tf 20 40 Td <%s> Tj ET' % ''.join('%04X' % g for g in gids)
here = os.path.dirname(os.path.abspath(__file__))


def page(name, data):
    objs = tinypdf.one_page(330, 110, {'F1': 5}, content, [
        '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Helvetica-Bold /Encoding /Identity-H '
        '/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>',
        '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Helvetica-Bold /CIDSystemInfo << /Registry (Adobe) '
        '/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [%s] /FontDescriptor 7 0 R >>' % widths,
        '<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica-Bold /Flags 32 /FontBBox [-200 -300 1200 900] '
        '/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>',
        tinypdf.stream(b'/Length1 %d' % len(data), data),
        tinypdf.stream(b'', tounicode.encode('latin-1')),
    ])
    tinypdf.write(os.path.join(here, '..', name), objs)


page('tt-loca-format-256.pdf', program)
# Every table now starts one byte before its directory offset.
count = struct.unpack('>H', program[4:6])[0]
first = min(struct.unpack('>I', program[12 + 16 * i + 8:12 + 16 * i + 12])[0] for i in range(count))
page('tt-cid-tables-shifted-one-byte.pdf', program[:first] + program[first + 1:])

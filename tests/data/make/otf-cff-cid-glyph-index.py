"""otf-cff-cid-glyph-index.pdf: two CID fonts over one OpenType program with name-keyed CFF
outlines (a Nimbus Sans subset, no cmap), each showing 'Glyph Index' by glyph index: F1 a
CIDFontType2 without /CIDToGIDMap (FontFile2), F2 a CIDFontType0 (FontFile3 /OpenType). The
glyph indexes differ from the standard string ids of the same names.
otf-cid-keyed-cidtype2-identity.pdf: a CIDFontType2 with /CIDToGIDMap /Identity over an
OpenType program with CID-keyed CFF outlines (a Noto Sans CJK SC subset, whose glyph indexes
are not its CIDs), showing five ideographs by glyph index.
Needs the fontTools Python package; writes the files into tests/data."""
import io
import os


import tinypdf

TEXT = 'Glyph Index'
# Printable ASCII without '!' to '/', so that glyph indexes are not the standard string ids.
font = tinypdf.subset_font('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf',
                           TEXT + ''.join(chr(c) for c in range(32, 127) if not 0x21 <= c <= 0x2F))
cmap, order = font.getBestCmap(), font.getGlyphOrder()
gids = [order.index(cmap[ord(ch)]) for ch in TEXT]
for tag in ('GSUB', 'GPOS', 'GDEF', 'cmap'):
    if tag in font:
        del font[tag]
buf = io.BytesIO()
font.save(buf)
program = buf.getvalue()
assert program[:4] == b'OTTO'

upem = font['head'].unitsPerEm
widths = ' '.join('%d [%d]' % (g, round(font['hmtx'][order[g]][0] * 1000 / upem)) for g in sorted(set(gids)))
shown = ''.join('%04X' % g for g in gids)
content = 'BT /F1 36 Tf 20 80 Td <%s> Tj /F2 36 Tf 0 -50 Td <%s> Tj ET' % (shown, shown)


def cid_font(kind, metrics, entry, name='ABCDEF+SansOT'):
    return ('<< /Type /Font /Subtype /%s /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) '
            '/Ordering (Identity) /Supplement 0 >> %s /FontDescriptor '
            '<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-1000 -300 2000 1100] '
            '/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 %s >> >>'
            % (kind, name, metrics, name, entry))


objs = tinypdf.one_page(300, 130, {'F1': 5, 'F2': 6}, content, [
    '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+SansOT /Encoding /Identity-H /DescendantFonts [7 0 R] >>',
    '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+SansOT /Encoding /Identity-H /DescendantFonts [8 0 R] >>',
    cid_font('CIDFontType2', '/DW 500 /W [%s]' % widths, '/FontFile2 9 0 R'),
    cid_font('CIDFontType0', '/DW 500 /W [%s]' % widths, '/FontFile3 10 0 R'),
    tinypdf.stream(b'', program),
    tinypdf.stream(b'/Subtype /OpenType', program),
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'otf-cff-cid-glyph-index.pdf'), objs)

TEXT = '汉字测试永'
font = tinypdf.subset_font('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', TEXT, fontNumber=2)
cmap, order = font.getBestCmap(), font.getGlyphOrder()
gids = [order.index(cmap[ord(ch)]) for ch in TEXT]
assert all(cmap[ord(ch)] != 'cid%05d' % g for ch, g in zip(TEXT, gids))
for tag in ('GSUB', 'GPOS', 'GDEF', 'cmap', 'VORG', 'vhea', 'vmtx'):
    if tag in font:
        del font[tag]
buf = io.BytesIO()
font.save(buf)
program = buf.getvalue()
assert program[:4] == b'OTTO' and hasattr(font['CFF '].cff.topDictIndex[0], 'ROS')
content = 'BT /F1 36 Tf 20 30 Td <%s> Tj ET' % ''.join('%04X' % g for g in gids)
objs = tinypdf.one_page(230, 90, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+SansCJK /Encoding /Identity-H /DescendantFonts [6 0 R] >>',
    cid_font('CIDFontType2', '/DW 1000 /CIDToGIDMap /Identity', '/FontFile2 7 0 R', 'ABCDEF+SansCJK'),
    tinypdf.stream(b'', program),
])
tinypdf.write(os.path.join(here, '..', 'otf-cid-keyed-cidtype2-identity.pdf'), objs)

"""cid-japan1-embedded-cmap.pdf: a CIDFontType0 of the Adobe-Japan1 collection (a bare CID-keyed
CFF program, FontFile3 /CIDFontType0C: a Noto Sans CJK JP subset whose glyphs carry the Japan1 CIDs
of proportional ASCII) under an encoding CMap embedded as a stream (one-byte codes, <20>-<7E> to
CIDs 1-95), without /ToUnicode: "Hello world", which readers take through the collection's UCS2 map.
Needs the fontTools Python package; writes the file into tests/data."""
import io
import os

import tinypdf

TEXT = 'Hello world'
font = tinypdf.subset_font('/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', TEXT, fontNumber=0)
cmap, order = font.getBestCmap(), font.getGlyphOrder()
cff = font['CFF '].cff
top = cff.topDictIndex[0]
assert hasattr(top, 'ROS')
# Adobe-Japan1 puts proportional ASCII at CIDs 1-95 (space is 1): each glyph takes the CID of its
# character, .notdef keeps 0.
cid_of = {cmap[ord(ch)]: ord(ch) - 31 for ch in set(TEXT)}
rename = {name: ('cid%05d' % cid_of[name] if name in cid_of else name) for name in order}
assert order[0] == '.notdef'
top.ROS = ('Adobe', 'Japan1', 6)
top.charset = [rename[n] for n in top.charset]
strings = top.CharStrings
strings.charStrings = {rename[k]: v for k, v in strings.charStrings.items()}
font.setGlyphOrder([rename[n] for n in order])
buf = io.BytesIO()
cff.compile(buf, font)
program = buf.getvalue()

upem = font['head'].unitsPerEm
widths = ' '.join('%d [%d]' % (cid_of[cmap[ord(ch)]], round(font['hmtx'][cmap[ord(ch)]][0] * 1000 / upem))
                  for ch in sorted(set(TEXT)))
encoding = (b'/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n'
            b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n'
            b'/CMapName /Custom-ASCII-H def /CMapType 1 def\n'
            b'1 begincodespacerange <00> <FF> endcodespacerange\n'
            b'1 begincidrange <20> <7E> 1 endcidrange\n'
            b'endcmap CMapName currentdict /CMap defineresource pop end end\n')
content = 'BT /F1 28 Tf 20 30 Td (%s) Tj ET' % TEXT
objs = tinypdf.one_page(220, 80, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NotoSansCJKjp-Regular /Encoding 7 0 R '
    '/DescendantFonts [6 0 R] >>',
    '<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+NotoSansCJKjp-Regular '
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 /W [%s] '
    '/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+NotoSansCJKjp-Regular /Flags 4 '
    '/FontBBox [-1000 -300 2000 1100] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 733 '
    '/StemV 80 /FontFile3 8 0 R >> >>' % widths,
    tinypdf.stream(b'/Type /CMap /CMapName /Custom-ASCII-H '
                   b'/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>', encoding),
    tinypdf.stream(b'/Subtype /CIDFontType0C', program),
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'cid-japan1-embedded-cmap.pdf'), objs)

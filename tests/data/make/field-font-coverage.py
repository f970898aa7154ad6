"""field-font-coverage.pdf: text fields whose /DA font cannot show every Latin value, as form
writers leave them: each carries an old value and the appearance made for it.
- "subset": a TrueType font with /WinAnsiEncoding embedding a DejaVu Sans subset cut by a font
  tool to the glyphs of its old value "hello world" (no "H", no digits; /Widths 0 elsewhere).
- "cjk": a Type 0 font /STSong-Light, /Encoding /UniGB-UTF16-H, not embedded (Adobe-GB1).
- "identity": a Type 0 font, /Identity-H over a CIDFontType2 that embeds a subset of the glyphs
  of its old value "hello world" (CIDs are the subset's glyph indexes).
- "type3": a Type 3 font with one glyph, "o" (a ring), for the old value "oo".
Filled with "Hello 123", each value must be shown (in fonts that have the letters) and read
back. Needs fontTools and fonts-dejavu-core. Writes the file into tests/data."""
import io
import os

import tinypdf

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
OLD = 'hello world'


def program_of(font):
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def utf16(text):
    return b'<FEFF' + text.encode('utf-16-be').hex().upper().encode() + b'>'


# The simple font's subset: WinAnsi codes of the old value's letters keep their widths.
simple = tinypdf.subset_font(DEJAVU, OLD)
simple_program = program_of(simple)
scale = 1000 / simple['head'].unitsPerEm
cmap = simple.getBestCmap()
widths = []
for code in range(32, 127):
    glyph = cmap.get(code)
    widths.append(round(simple['hmtx'][glyph][0] * scale) if glyph and chr(code) in OLD else 0)

# The composite font's subset: glyph indexes are the CIDs (Identity).
composite = tinypdf.subset_font(DEJAVU, OLD)
composite_program = program_of(composite)
order = composite.getGlyphOrder()
ccmap = composite.getBestCmap()
cscale = 1000 / composite['head'].unitsPerEm
old_cids = ''.join('%04X' % order.index(ccmap[ord(c)]) for c in OLD)
w_array = b' '.join(b'%d [%d]' % (order.index(g), round(composite['hmtx'][g][0] * cscale))
                    for g in sorted(set(ccmap[ord(c)] for c in OLD), key=order.index))
to_unicode = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /QV-Identity def '
              '/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar %s '
              'endbfchar endcmap CMapName currentdict /CMap defineresource pop end end' % (
                  len(set(OLD)), ' '.join('<%04X> <%04X>' % (order.index(ccmap[ord(c)]), ord(c))
                                          for c in sorted(set(OLD))))).encode()


def widget(name, rect, da, value, ap):
    return (b'<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /T (%s) /FT /Tx /Rect [%s] '
            b'/MK << /BC [0 0 0] /BG [1 1 1] >> /DA (%s) /V %s /AP << /N %d 0 R >> >>' % (name, rect, da, value, ap))


def look(tag, show):
    return tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 320 24] /Resources << /Font << /%s %d 0 R >> >>'
                          % (tag, FONTS[tag]),
                          b'1 1 1 rg 0 0 320 24 re f 0 0 0 RG 0.5 0.5 319 23 re S /Tx BMC q 1 1 318 22 re W n BT /%s '
                          b'12 Tf 0 g 2 7 Td %s Tj ET Q EMC' % (tag, show))


# The widths of Adobe-GB1's proportional Latin CIDs 1 to 95 in STSong-Light, as form writers list them.
STSONG_LATIN = (b'207 270 342 467 462 797 710 239 374 374 423 605 238 375 238 334 462 462 462 462 462 462 462 '
                b'462 462 462 238 238 605 605 605 344 748 684 560 695 739 563 511 729 793 318 312 666 526 896 '
                b'758 772 544 772 628 465 607 753 711 972 647 620 607 374 333 374 606 500 239 417 503 427 529 '
                b'415 264 444 518 241 230 495 228 793 527 524 524 504 338 336 277 517 450 652 466 452 407 370 '
                b'258 370 605')
FONTS = {b'Sub': 9, b'CJK': 12, b'Id': 15, b'T3': 20}
objs = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R] '
    b'/DR << /Font << /Sub 9 0 R /CJK 12 0 R /Id 15 0 R /T3 20 0 R >> >> /DA (/Sub 12 Tf 0 g) >> >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /Sub 9 0 R >> >> '
    b'/Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>',
    tinypdf.stream(b'', b'BT /Sub 10 Tf 40 270 Td (hello world) Tj ET'),
    widget(b'subset', b'40 220 360 244', b'/Sub 12 Tf 0 g', b'(hello world)', 22),
    widget(b'cjk', b'40 160 360 184', b'/CJK 12 Tf 0 g', utf16('\u4f60\u597d'), 23),
    widget(b'identity', b'40 100 360 124', b'/Id 12 Tf 0 g', b'(hello world)', 24),
    widget(b'type3', b'40 40 360 64', b'/T3 12 Tf 0 g', b'(oo)', 25),
    # 9-11: the simple subset font
    b'<< /Type /Font /Subtype /TrueType /BaseFont /QVSUBA+DejaVuSans /FirstChar 32 /LastChar 126 '
    b'/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>' % b' '.join(b'%d' % w for w in widths),
    b'<< /Type /FontDescriptor /FontName /QVSUBA+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
    b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 11 0 R >>',
    tinypdf.stream(b'/Length1 %d' % len(simple_program), simple_program),
    # 12-14: the CJK font, not embedded
    b'<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UTF16-H /DescendantFonts [13 0 R] >>',
    b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) '
    b'/Ordering (GB1) /Supplement 4 >> /FontDescriptor 14 0 R /DW 1000 /W [1 [%s]] >>' % STSONG_LATIN,
    b'<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 '
    b'/Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>',
    # 15-19: the Identity-H subset
    b'<< /Type /Font /Subtype /Type0 /BaseFont /QVSUBB+DejaVuSans /Encoding /Identity-H /DescendantFonts [16 0 R] '
    b'/ToUnicode 19 0 R >>',
    b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /QVSUBB+DejaVuSans /CIDSystemInfo << /Registry (Adobe) '
    b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor 17 0 R /CIDToGIDMap /Identity /DW 0 /W [%s] >>' % w_array,
    b'<< /Type /FontDescriptor /FontName /QVSUBB+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
    b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 18 0 R >>',
    tinypdf.stream(b'/Length1 %d' % len(composite_program), composite_program),
    tinypdf.stream(b'', to_unicode),
    # 20-21: the Type 3 font with one glyph
    b'<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600] /FontMatrix [0.001 0 0 0.001 0 0] '
    b'/CharProcs << /o 21 0 R >> /Encoding << /Type /Encoding /Differences [111 /o] >> /FirstChar 111 '
    b'/LastChar 111 /Widths [600] >>',
    tinypdf.stream(b'', b'600 0 50 0 550 500 d1 300 250 m 500 250 l 300 450 l 100 250 l 300 50 l h 300 250 m '
                   b'200 250 l 300 350 l 400 250 l 300 150 l h f*'),
    # 22-25: the appearances of the old values
    look(b'Sub', b'(hello world)'),
    look(b'CJK', b'<4F60597D>'),
    look(b'Id', b'<' + old_cids.encode() + b'>'),
    look(b'T3', b'(oo)'),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'field-font-coverage.pdf'), objs)

#!/usr/bin/python3
"""devanagari-signs-drawn-back.pdf: the Hindi words "कुछ ऊँचा हँसी" three times, in a composite
font (Identity-H over a subset of Noto Sans Devanagari, glyphs kept at their indexes, codes =
glyph indexes, /ToUnicode giving each glyph its character) as shaping writers place the glyphs.
The vowel sign u and the candrabindu have no advance: the shaper puts them back over their letter
(the sign 0.221 em before the pen, the candrabindu of ऊँ 0.252 em, that of हँ at the pen with its
ink reaching back). Line 1 places every glyph by a Tm of its own; line 2 shows each word in one
TJ whose numbers move back before a sign and forward after it; line 3 keeps the size in the text
matrix and moves the line start by Td from glyph to glyph, a move of -0.221 before the sign and
+0.221 after it. pdftotext reads "कुछ ऊँचा हँसी" on each line. Needs hb-shape and fontTools (run
with the system python). Writes the file into tests/data."""
import io
import json
import os
import subprocess

import tinypdf
from fontTools import subset
from fontTools.ttLib import TTFont

DEVANAGARI = '/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf'
HINDI = 'कुछ ऊँचा हँसी'
SIZE = 24


def shape(text):
    out = subprocess.run(['hb-shape', '--output-format=json', '--no-glyph-names', DEVANAGARI, text],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def program(gids):
    """The font cut down to the glyphs, each at its own index."""
    font = TTFont(DEVANAGARI)
    options = subset.Options()
    options.retain_gids = True
    options.name_IDs = []
    options.layout_features = []
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(gids=sorted(set(gids) | {0}))
    subsetter.subset(font)
    data = io.BytesIO()
    font.save(data)
    return data.getvalue(), font


def by_glyph_matrix(glyphs, x, y):
    ops = ['BT /F1 %d Tf' % SIZE]
    for g in glyphs:
        ops.append('1 0 0 1 %.2f %.2f Tm <%04X> Tj' % (x + g['dx'] * SIZE / 1000, y, g['g']))
        x += g['ax'] * SIZE / 1000
    return '\n'.join(ops + ['ET'])


def by_adjustments(glyphs, widths, x, y):
    """One TJ: the offset of a moved glyph is undone after it; advances the font's widths do not
    give are made up by a number too."""
    items, undo = [], 0
    for g in glyphs:
        if undo - g['dx']:
            items.append('%d' % (undo - g['dx']))
        items.append('<%04X>' % g['g'])
        undo = g['dx'] + widths[g['g']] - g['ax']
    return 'BT /F1 %d Tf %.2f %.2f Td [%s] TJ ET' % (SIZE, x, y, ' '.join(items))


def by_moves(glyphs, x, y):
    ops = ['BT /F1 1 Tf %d 0 0 %d %.2f %.2f Tm' % (SIZE, SIZE, x, y)]
    for g in glyphs:
        if g['dx']:
            ops.append('%.3f 0 Td' % (g['dx'] / 1000))
        ops.append('<%04X> Tj %.3f 0 Td' % (g['g'], (g['ax'] - g['dx']) / 1000))
    return '\n'.join(ops + ['ET'])


def main():
    glyphs = shape(HINDI)
    gids = sorted({g['g'] for g in glyphs})
    data, font = program(gids)
    order = font.getGlyphOrder()
    widths = {g: font['hmtx'][order[g]][0] for g in gids}
    assert font['head'].unitsPerEm == 1000
    assert any(g['dx'] < 0 and g['ax'] == 0 for g in glyphs), 'the shaper no longer moves the signs back'
    chars = {name: chr(code) for code, name in TTFont(DEVANAGARI).getBestCmap().items()}
    tounicode = '\n'.join('<%04X> <%04X>' % (g, ord(chars[order[g]])) for g in gids)
    cmap = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n'
            '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n'
            '/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n'
            '1 begincodespacerange <0000> <FFFF> endcodespacerange\n'
            '%d beginbfchar\n%s\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end'
            % (len(gids), tounicode))
    content = '\n'.join([by_glyph_matrix(glyphs, 40, 700), by_adjustments(glyphs, widths, 40, 650),
                         by_moves(glyphs, 40, 600)])
    extra = [
        '<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+NotoSansDevanagari /Encoding /Identity-H '
        '/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>',
        '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+NotoSansDevanagari /CIDSystemInfo << /Registry '
        '(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 /W [%s] /CIDToGIDMap /Identity >>'
        % ' '.join('%d [%d]' % (g, widths[g]) for g in gids),
        '<< /Type /FontDescriptor /FontName /AAAAAA+NotoSansDevanagari /Flags 4 /FontBBox [-500 -400 1500 1100] '
        '/ItalicAngle 0 /Ascent 1069 /Descent -382 /CapHeight 714 /StemV 80 /FontFile2 8 0 R >>',
        tinypdf.stream(b'/Length1 %d' % len(data), data),
        tinypdf.stream(b'', cmap.encode('latin-1')),
    ]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'devanagari-signs-drawn-back.pdf'),
                  tinypdf.one_page(320, 760, {'F1': 5}, content, extra))


main()

#!/usr/bin/python3
"""tounicode-devanagari-conjuncts.pdf: Hindi words whose conjuncts are single glyphs, and three
mathematical bold capitals outside the basic plane, each set in a composite font (Identity-H over
a subset of an installed TrueType font, glyphs kept at their indexes, codes = glyph indexes) as
shaping writers set them. The /ToUnicode maps give each glyph the characters of its cluster in
every form writers use: क्ष (U+0915 U+094D U+0937) by a range of one code to three units, ज्ञ by a
single mapping, श्र by a range in array form, the vowel signs by a range of three codes to
single units, and the capitals by a range of three codes to a surrogate pair whose last unit
counts up. Reads "क्षमा ज्ञान श्री" and "𝐀𝐁𝐂". Needs hb-shape and fontTools (run with the system
python). Writes the file into tests/data."""
import io
import json
import os
import subprocess

import tinypdf
from fontTools import subset
from fontTools.ttLib import TTFont

DEVANAGARI = '/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf'
MATH = '/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf'
HINDI = 'क्षमा ज्ञान श्री'
CAPITALS = '𝐀𝐁𝐂'


def shape(path, text):
    out = subprocess.run(['hb-shape', '--output-format=json', '--no-glyph-names', path, text],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def program(path, gids):
    """The font cut down to the glyphs, each at its own index."""
    font = TTFont(path)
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


def cmap_stream(sections):
    text = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n'
            '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n'
            '/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n'
            '1 begincodespacerange <0000> <FFFF> endcodespacerange\n' + sections +
            '\nendcmap CMapName currentdict /CMap defineresource pop end end')
    return tinypdf.stream(b'', text.encode('latin-1'))


def font_objects(first, name, data, font, gids, tounicode):
    """Type 0 font, CIDFont, descriptor, program and ToUnicode as objects first .. first + 4."""
    scale = 1000 / font['head'].unitsPerEm
    widths = ' '.join('%d [%d]' % (g, round(font['hmtx'][font.getGlyphOrder()[g]][0] * scale))
                      for g in sorted(set(gids)))
    packed = tinypdf.stream(b'/Length1 %d' % len(data), data)
    return {
        first: '<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H /DescendantFonts [%d 0 R] '
               '/ToUnicode %d 0 R >>' % (name, first + 1, first + 4),
        first + 1: '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) '
                   '/Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 1000 /W [%s] '
                   '/CIDToGIDMap /Identity >>' % (name, first + 2, widths),
        first + 2: '<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [-500 -400 1500 1100] /ItalicAngle 0 '
                   '/Ascent 1000 /Descent -300 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>' % (name, first + 3),
        first + 3: packed,
        first + 4: cmap_stream(tounicode),
    }


def shown(glyphs, font_tag, size, x, y):
    """Each glyph at the pen position the shaper gives it."""
    ops = ['BT /%s %d Tf' % (font_tag, size)]
    for g in glyphs:
        ops.append('1 0 0 1 %.2f %.2f Tm <%04X> Tj' % (x + g['dx'] * size / 1000, y + g['dy'] * size / 1000, g['g']))
        x += g['ax'] * size / 1000
    ops.append('ET')
    return '\n'.join(ops)


def main():
    hindi = shape(DEVANAGARI, HINDI)
    capitals = shape(MATH, CAPITALS)
    conjunct, jnya, shra = (hindi[0]['g'], hindi[4]['g'], hindi[8]['g'])
    assert (conjunct, jnya) == (0xB3, 0xB4), 'the font numbers its glyphs otherwise than expected'
    hindi_map = ('1 beginbfrange <00B3> <00B3> <0915094D0937> endbfrange\n'
                 '1 beginbfchar <00B4> <091C094D091E> endbfchar\n'
                 '5 beginbfrange <%04X> <%04X> [<0936094D0930>] <0042> <0044> <093E> <0032> <0032> <092E> '
                 '<002C> <002C> <0928> <0003> <0003> <0020> endbfrange' % (shra, shra))
    first = capitals[0]['g']
    assert [g['g'] for g in capitals] == [first, first + 1, first + 2]
    math_map = '1 beginbfrange <%04X> <%04X> <D835DC00> endbfrange' % (first, first + 2)

    hindi_data, hindi_font = program(DEVANAGARI, [g['g'] for g in hindi])
    math_data, math_font = program(MATH, [g['g'] for g in capitals])
    content = shown(hindi, 'F1', 36, 60, 700) + '\n' + shown(capitals, 'F2', 36, 60, 620)
    objs = {
        1: '<< /Type /Catalog /Pages 2 0 R >>',
        2: '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        3: '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 800] /Resources << /Font << /F1 10 0 R /F2 20 0 R >> >> '
           '/Contents 4 0 R >>',
        4: tinypdf.stream(b'', content.encode('latin-1')),
    }
    objs.update(font_objects(10, 'AAAAAA+NotoSansDevanagari', hindi_data, hindi_font, [g['g'] for g in hindi], hindi_map))
    objs.update(font_objects(20, 'AAAAAB+DejaVuMathTeXGyre', math_data, math_font, [g['g'] for g in capitals], math_map))
    body = [objs[n] if isinstance(objs.get(n), bytes) else objs.get(n, 'null').encode('latin-1')
            for n in range(1, max(objs) + 1)]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'tounicode-devanagari-conjuncts.pdf'), body)


main()

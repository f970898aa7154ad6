"""Two pages whose fonts put a glyph at code 0, as TeX's fonts do, beside cff-builtin-code-zero.pdf:

truetype-symbolic-code-zero.pdf: two symbolic TrueType fonts (Liberation Sans subsets, no
/Encoding) showing "Γ(a) = 1 − a(Γ)" with Gamma at code 0: F1 through a (3,0) map (code 0 at
U+F000) and a /ToUnicode map, F2 through a (1,0) map alone.

type1-builtin-code-zero.pdf: a symbolic Type 1 font (FontFile, a Nimbus Sans subset) with no
/Encoding whose own encoding puts the minus sign at code 0: "a1(a) − a1(a) = 1".

Needs the fontTools Python package; writes the files into tests/data."""
import io
import os
import re

from fontTools.misc import eexec
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_6

import tinypdf

here = os.path.dirname(os.path.abspath(__file__))

# ---- TrueType ----------------------------------------------------------------------------------
TEXT = '\u0393(a) = 1 \u2212 a(\u0393)'
CODES = {'\u0393': 0, '(': 0x28, ')': 0x29, 'a': 0x61, '=': 0x3D, '1': 0x31, '\u2212': 0x2D, ' ': 0x20}

font = tinypdf.subset_font('/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf', TEXT)
best = font.getBestCmap()
glyph_of = {code: best[ord(ch)] for ch, code in CODES.items()}
upem = font['head'].unitsPerEm


def truetype_program(platform):
    if platform == 3:
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + code: name for code, name in glyph_of.items()}
    else:
        table = cmap_format_6(6)
        table.platformID, table.platEncID, table.language = 1, 0, 0
        table.cmap = dict(glyph_of)
    font['cmap'].tables = [table]
    buf = io.BytesIO()
    font.save(buf)
    return buf.getvalue()


def truetype_widths():
    last = max(CODES.values())
    by_code = {code: round(font['hmtx'][name][0] * 1000 / upem) for code, name in glyph_of.items()}
    return last, ' '.join(str(by_code.get(c, 0)) for c in range(last + 1))


def to_unicode():
    lines = ''.join('<%02X> <%04X>\n' % (code, ord(ch)) for ch, code in CODES.items())
    cmap = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) '
            '/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def '
            '1 begincodespacerange <00> <FF> endcodespacerange\n%d beginbfchar\n%sendbfchar\n'
            'endcmap CMapName currentdict /CMap defineresource pop end end' % (len(CODES), lines))
    return tinypdf.stream(b'', cmap.encode('latin-1'))


shown = ''.join('%02X' % CODES[ch] for ch in TEXT)
last, widths = truetype_widths()
content = 'BT /F1 30 Tf 15 75 Td <%s> Tj /F2 30 Tf 0 -45 Td <%s> Tj ET' % (shown, shown)
simple = ('<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 0 /LastChar %d '
          '/Widths [%s] /FontDescriptor %d 0 R%s >>')
descriptor = ('<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /FontBBox [-543 -303 1300 979] '
              '/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 688 /StemV 80 /FontFile2 %d 0 R >>')
program3, program1 = truetype_program(3), truetype_program(1)
objs = tinypdf.one_page(300, 120, {'F1': 5, 'F2': 6}, content, [
    simple % (last, widths, 7, ' /ToUnicode 11 0 R'),
    simple % (last, widths, 8, ''),
    descriptor % 9,
    descriptor % 10,
    tinypdf.stream(b'/Length1 %d' % len(program3), program3),
    tinypdf.stream(b'/Length1 %d' % len(program1), program1),
    to_unicode(),
])
tinypdf.write(os.path.join(here, '..', 'truetype-symbolic-code-zero.pdf'), objs)

# ---- Type 1 ------------------------------------------------------------------------------------
KEEP = {'.notdef': None, 'minus': 0, 'a': 0x61, 'one': 0x31, 'parenleft': 0x28, 'parenright': 0x29,
        'equal': 0x3D, 'space': 0x20}
source = open('/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1', 'rb').read()
start = source.index(b'currentfile eexec') + len(b'currentfile eexec')
while source[start:start + 1] in b'\r\n':
    start += 1
clear = source[:start]
plain, _ = eexec.decrypt(source[start:source.index(b'0000000000', start)], 55665)
# The font's own encoding: minus at code 0, the others at their ASCII codes.
encoding = ('/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n' +
            ''.join('dup %d /%s put\n' % (code, name) for name, code in KEEP.items() if code is not None) +
            'readonly def\n').encode()
clear = clear.replace(b'/Encoding StandardEncoding def\n', encoding)
assert encoding in clear
# Only the glyphs shown stay in CharStrings.
head = re.search(rb'/CharStrings (\d+) dict dup begin\s*', plain)
pos, kept = head.end(), []
entry = re.compile(rb'/(\S+) (\d+) (\S+) ')
while True:
    m = entry.match(plain, pos)
    if not m:
        break
    end = m.end() + int(m.group(2))
    tail = re.match(rb' *(\S+)\s*', plain[end:])
    if m.group(1).decode() in KEEP:
        kept.append(plain[pos:end + tail.end()])
    pos = end + tail.end()
plain = (plain[:head.start()] + b'/CharStrings %d dict dup begin\n' % len(kept) + b''.join(kept) + plain[pos:])
encrypted = eexec.encrypt(plain, 55665)[0]
trailer = b'\n' + (b'0' * 64 + b'\n') * 8 + b'cleartomark\n'
program = clear + encrypted + trailer

nimbus = TTFont('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf')
codes = b'a1(a) \x00 a1(a) = 1'
by_code = {code: nimbus['hmtx'][name][0] for name, code in KEEP.items() if code is not None}
last = max(codes)
content = 'BT /F1 36 Tf 20 40 Td <%s> Tj ET' % codes.hex()
objs = tinypdf.one_page(420, 110, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 0 /LastChar %d /Widths [%s] '
    '/FontDescriptor 6 0 R >>' % (last, ' '.join(str(by_code.get(c, 0)) for c in range(last + 1))),
    '<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 4 /FontBBox [-210 -299 1032 1075] '
    '/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 729 /StemV 80 /FontFile 7 0 R >>',
    tinypdf.stream(b'/Length1 %d /Length2 %d /Length3 %d' % (len(clear), len(encrypted), len(trailer)), program),
])
tinypdf.write(os.path.join(here, '..', 'type1-builtin-code-zero.pdf'), objs)

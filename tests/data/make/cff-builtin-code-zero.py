"""cff-builtin-code-zero.pdf: a Type 1C font (FontFile3 /Subtype /Type1C, a Nimbus Sans subset)
with no /Encoding, so its built-in CFF encoding applies, and that encoding puts the minus sign at
code 0, as TeX's symbol and Greek fonts put minus and Gamma there. The peers draw and extract
"a1(a) − a1(a) = 1". Needs the fontTools Python package; writes the file into tests/data."""
import io
import os


import tinypdf

font = tinypdf.subset_font('/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf', 'a1()=\u2212')
cff = font['CFF '].cff
encoding = ['.notdef'] * 256
encoding[0] = 'minus'
for ch, name in (('a', 'a'), ('1', 'one'), ('(', 'parenleft'), (')', 'parenright'), ('=', 'equal')):
    encoding[ord(ch)] = name
cff.topDictIndex[0].Encoding = encoding
buf = io.BytesIO()
cff.compile(buf, font)
program = buf.getvalue()

codes = b'a1(a) \x00 a1(a) = 1'
widths = {c: (font['hmtx'][encoding[c]][0] if c != 32 else 278) for c in set(codes)}
last = max(codes)
content = 'BT /F1 36 Tf 20 40 Td <%s> Tj ET' % codes.hex()
objs = tinypdf.one_page(420, 110, {'F1': 5}, content, [
    '<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+SansMath /FirstChar 0 /LastChar %d /Widths [%s] '
    '/FontDescriptor 6 0 R >>' % (last, ' '.join(str(widths.get(c, 0)) for c in range(last + 1))),
    '<< /Type /FontDescriptor /FontName /ABCDEF+SansMath /Flags 4 /FontBBox [-200 -300 1200 900] '
    '/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>',
    tinypdf.stream(b'/Subtype /Type1C', program),
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'cff-builtin-code-zero.pdf'), objs)

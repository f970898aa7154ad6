#!/usr/bin/env python3
"""long-text-book.pdf: a book of PAGES pages (default 1000) of running text, 46 lines a page in one embedded font
shared by every page (as books embed their fonts), each page's words different. Reading it through page by page
should cost about the same memory at its last page as at its tenth. Usage: long-text-book.py [PAGES] [FONT] [OUT.pdf];
FONT is a TrueType file (default DejaVu Serif, embedded as /FontFile2) or a .t1 Type 1 program (e.g. the URW base 35,
embedded as /FontFile)."""
import os, random, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tinypdf
n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
font = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'
if not os.path.exists(font):
    font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
type1 = font.endswith('.t1')
out = sys.argv[3] if len(sys.argv) > 3 else 'long-text-book%s.pdf' % ('-type1' if type1 else '')
prog = open(font, 'rb').read()
if type1:   # cleartext, eexec part and the trailing zeros, as /FontFile wants them
    a = prog.index(b'eexec') + 6
    b = prog.index(b'0' * 64, a)
    ff = tinypdf.stream(b'/Length1 %d /Length2 %d /Length3 %d' % (a, b - a, len(prog) - b), prog)
else:
    ff = tinypdf.stream(b'/Length1 %d' % len(prog), prog)
name = os.path.splitext(os.path.basename(font))[0].replace('-', '')
rnd = random.Random(7)
words = ['the', 'of', 'and', 'pond', 'woods', 'morning', 'house', 'water', 'winter', 'which', 'shore', 'would',
         'little', 'there', 'were', 'their', 'could', 'should', 'ice', 'field', 'beans', 'neighbour', 'railroad']
# objects: 1 catalog, 2 pages, 3 font, 4 descriptor, 5 font file, then page i: 6+2i page, 7+2i content
objs = [b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % (6 + 2 * i) for i in range(n)).encode(), n),
        ('<< /Type /Font /Subtype /%s /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths [%s] '
         '/Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>'
         % ('Type1' if type1 else 'TrueType', name, ' '.join(['600'] * 95))).encode(),
        ('<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-770 -347 2105 1109] /ItalicAngle 0 '
         '/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile%s 5 0 R >>' % (name, '' if type1 else '2')).encode(),
        ff]
for i in range(n):
    lines = ['(%s) Tj 0 -14 Td' % ' '.join(rnd.choice(words) for _ in range(11)) for _ in range(46)]
    c = 'BT /F1 10 Tf 0.6 0 0 1 0 0 Tm 1 0 0 1 60 740 Tm %s ET\nBT /F1 9 Tf 290 30 Td (%d) Tj ET' % (' '.join(lines), i + 1)
    objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> '
                b'/Contents %d 0 R >>' % (7 + 2 * i))
    objs.append(tinypdf.stream(b'', c.encode('latin-1')))
tinypdf.write(out, objs)

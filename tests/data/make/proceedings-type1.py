#!/usr/bin/env python3
"""proceedings-type1.pdf: proceedings of PAGES pages (default 196) set as a TeX run writes them: nine embedded Type 1 fonts (the URW base 35),
each font object shared by every page, per-page direct /Resources, a balanced page tree of /Pages nodes, words
placed with TJ arrays (inter-word gaps as displacements, no space characters), headings, running heads, emphasis,
code lines and symbols. With `tex` after OUT the text fonts' /Encoding is /Differences alone, without
/BaseEncoding, as pdfTeX writes it, so the codes it leaves out take the program's own encoding.
Usage: proceedings-type1.py [PAGES] [OUT.pdf] [tex]."""
import os, random, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tinypdf

n = int(sys.argv[1]) if len(sys.argv) > 1 else 196
out = sys.argv[2] if len(sys.argv) > 2 else 'proceedings-type1.pdf'
tex = len(sys.argv) > 3 and sys.argv[3] == 'tex'
D = '/usr/share/fonts/type1/urw-base35/'
FONTS = ['NimbusRoman-Regular', 'NimbusRoman-Italic', 'NimbusRoman-Bold', 'NimbusRoman-BoldItalic',
         'NimbusSans-Regular', 'NimbusSans-Bold', 'NimbusMonoPS-Regular', 'StandardSymbolsPS', 'C059-Roman']


def afm_widths(path):
    w = {}
    for line in open(path, encoding='latin-1'):
        if line.startswith('C '):
            parts = dict(p.strip().split(' ', 1) for p in line.split(';') if p.strip())
            code = int(parts['C'])
            if 32 <= code <= 255:
                w[code] = int(float(parts['WX']))
    return w


objs = ['<< /Type /Catalog /Pages 2 0 R >>', None]  # 2: root /Pages, filled in at the end
fontref = []
widths = []
for name in FONTS:
    prog = open(D + name + '.t1', 'rb').read()
    a = prog.index(b'eexec') + 6
    b = prog.index(b'0' * 64, a)
    objs.append(tinypdf.stream(b'/Length1 %d /Length2 %d /Length3 %d' % (a, b - a, len(prog) - b), prog))
    ff = len(objs)
    w = afm_widths(D + name + '.afm')
    widths.append(w)
    symbolic = name.startswith('StandardSymbols')
    objs.append('<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-200 -300 1100 950] /ItalicAngle 0 '
                '/Ascent 700 /Descent -220 /CapHeight 680 /XHeight 460 /StemV 80 /FontFile %d 0 R >>'
                % (name.replace('-', ''), 4 if symbolic else 32, ff))
    fd = len(objs)
    enc = '' if symbolic else ('/Encoding << /Type /Encoding /Differences [39 /quoteright 96 /quoteleft] >> ' if tex
                               else '/Encoding /WinAnsiEncoding ')
    objs.append('<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 255 /Widths [%s] %s'
                '/FontDescriptor %d 0 R >>' % (name.replace('-', ''), ' '.join(str(w.get(c, 0)) for c in range(32, 256)),
                                               enc, fd))
    fontref.append(len(objs))

rnd = random.Random(11)
vocab = ('the of and a to in is we that for this with on are by as an be our which from at it can these results '
         'method model data network approach system paper show proposed performance learning set time two based '
         'using each problem analysis first also one than both more however algorithm used error given between '
         'experiments training large value graph function structure different number such section new task').split()


def esc(s):
    return s.replace('\\', '\\\\').replace('(', '\\(').replace(')', '\\)')


def tj_words(words, f, size, gap=-333, lead=False):
    """One TJ array, kerned inside words now and then, inter-word gaps as displacements."""
    parts = ['%d' % gap] if lead else []
    for i, w in enumerate(words):
        if len(w) > 4 and rnd.random() < 0.3:
            k = rnd.randint(1, len(w) - 1)
            parts.append('(%s)%d(%s)' % (esc(w[:k]), rnd.choice([15, 28, -27, 55]), esc(w[k:])))
        else:
            parts.append('(%s)' % esc(w))
        if i + 1 < len(words):
            parts.append('%d' % (gap + rnd.randint(-40, 40)))
    return '[' + ''.join(parts) + ']TJ'


page_ids = []
for p in range(n):
    c = ['BT /F2 9 Tf 72 760 Td %s ET' % tj_words(['Proceedings', 'of', 'the', 'Workshop', 'on', 'Long', 'Documents'], 2, 9)]
    y = 730
    if p % 14 == 0:
        title = [rnd.choice(vocab).capitalize() for _ in range(6)]
        c.append('BT /F6 14 Tf 72 %d Td %s ET' % (y, tj_words(title, 6, 14, -278)))
        y -= 22
        c.append('BT /F5 10 Tf 72 %d Td %s ET' % (y, tj_words(['A.', 'Author', 'and', 'B.', 'Writer'], 5, 10, -278)))
        y -= 26
    elif p % 3 == 0:
        c.append('BT /F3 11 Tf 72 %d Td %s ET' % (y, tj_words(['%d.%d' % (p // 14 + 1, p % 5 + 1)] +
                                                               [rnd.choice(vocab).capitalize() for _ in range(3)], 3, 11)))
        y -= 18
    body = ['BT /F1 10 Tf 12 TL 72 %d Td' % y]
    lines = (y - 80) // 12
    for k in range(lines):
        words = [rnd.choice(vocab) for _ in range(rnd.randint(11, 14))]
        if rnd.random() < 0.15:  # emphasis inside a line: a font switch in the middle of the TJ run
            m = rnd.randint(2, len(words) - 2)
            body.append('%s /F%d 10 Tf %s /F1 10 Tf %s T*' % (tj_words(words[:m], 1, 10), rnd.choice([2, 3, 4]),
                                                             tj_words(words[m:m + 2], 2, 10, lead=True),
                                                             tj_words(words[m + 2:], 1, 10, lead=True)))
        elif rnd.random() < 0.06:
            body.append('/F7 9 Tf %s /F1 10 Tf T*' % tj_words(['x', '=', 'f(y);', 'return', 'x;'], 7, 9, -600))
        elif rnd.random() < 0.05:
            body.append('%s /F8 10 Tf [-333(a)-278(\\316)-278(b)]TJ /F1 10 Tf T*' % tj_words(words[:6], 1, 10))
        elif rnd.random() < 0.03:
            body.append('/F9 10 Tf %s /F1 10 Tf T*' % tj_words(words, 9, 10))
        else:
            body.append('%s T*' % tj_words(words, 1, 10))
    body.append('ET')
    c.append(' '.join(body))
    c.append('BT /F1 9 Tf 300 40 Td (%d) Tj ET' % (p + 1))
    objs.append(tinypdf.stream(b'', '\n'.join(c).encode('latin-1')))
    content = len(objs)
    fonts = ' '.join('/F%d %d 0 R' % (i + 1, r) for i, r in enumerate(fontref))
    objs.append('<< /Type /Page /Contents %d 0 R /Resources << /Font << %s >> /ProcSet [/PDF /Text] >> '
                '/MediaBox [0 0 612 792] /Parent PARENT >>' % (content, fonts))
    page_ids.append(len(objs))

# a balanced tree of /Pages nodes, six kids each, as TeX writes it
counts = {k: 1 for k in page_ids}
level = page_ids
while len(level) > 6:
    nxt = []
    for i in range(0, len(level), 6):
        group = level[i:i + 6]
        objs.append(None)
        nid = len(objs)
        for k in group:
            objs[k - 1] = objs[k - 1].replace('/Parent PARENT', '/Parent %d 0 R' % nid)
        counts[nid] = sum(counts[k] for k in group)
        objs[nid - 1] = '<< /Type /Pages /Kids [%s] /Count %d /Parent PARENT >>' % (
            ' '.join('%d 0 R' % k for k in group), counts[nid])
        nxt.append(nid)
    level = nxt
for k in level:
    objs[k - 1] = objs[k - 1].replace('/Parent PARENT', '/Parent 2 0 R')
objs[1] = '<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % k for k in level), n)
tinypdf.write(out, [o if isinstance(o, bytes) else o.encode('latin-1') for o in objs])

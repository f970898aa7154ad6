"""outline-book.pdf: a 14-page book whose page tree has two intermediate nodes and whose outline
of 31 items leads to its pages in the ways writers do: chapters by /Dest arrays, sections by
go-to actions with explicit arrays and by names of the /Names /Dests tree (values as arrays and
as dictionaries holding /D), a /Dest string. Page 1 is a table of contents whose links lead to every chapter, by
/Dest arrays and by named go-to actions; the /OpenAction leads to page 3. Page 3 holds chapter 2
with its sections, so deleting it leaves items, links and names that lead nowhere.
Writes the file into tests/data."""
import os

import tinypdf

NPAGES = 14
PAGE0 = 10            # page n is object PAGE0 + n - 1
CONTENT0 = 30         # its content stream CONTENT0 + n - 1
FONT = 3
OUTLINES = 4
NAMES = 5
ITEM0 = 50            # outline items
LINK0 = 100           # links on page 1

# (title, page, kind) per chapter, sections below it.
CHAPTERS = [
    ('Contents', 1, []),
    ('1 Beginnings', 2, [('1.1 A start', 2), ('1.2 A turn', 2)]),
    ('2 The deleted chapter', 3, [('2.1 First part', 3), ('2.2 Second part', 3), ('2.3 Third part', 3)]),
    ('3 Middle', 4, [('3.1 One', 4), ('3.2 Two', 5), ('3.3 Three', 5)]),
    ('4 Further', 6, [('4.1 On', 6), ('4.2 Back to chapter 2', 3)]),
    ('5 Later', 7, [('5.1 Again', 8), ('5.2 More', 8)]),
    ('6 Near the end', 9, [('6.1 Part', 10), ('6.2 Part', 11)]),
    ('7 End', 12, [('7.1 Notes', 13)]),
    ('Index', 14, []),
]


def page_ref(n):
    return '%d 0 R' % (PAGE0 + n - 1)


def main():
    objs = {}
    objs[1] = ('<< /Type /Catalog /Pages 2 0 R /Outlines %d 0 R /Names << /Dests %d 0 R >> '
               '/PageMode /UseOutlines /OpenAction [%s /Fit] >>' % (OUTLINES, NAMES, page_ref(3)))
    half = NPAGES // 2
    objs[2] = '<< /Type /Pages /Kids [7 0 R 8 0 R] /Count %d /MediaBox [0 0 420 595] >>' % NPAGES
    objs[7] = '<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>' % (
        ' '.join(page_ref(n) for n in range(1, half + 1)), half)
    objs[8] = '<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>' % (
        ' '.join(page_ref(n) for n in range(half + 1, NPAGES + 1)), NPAGES - half)
    objs[FONT] = '<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>'

    names = []          # (name, page) of the /Names /Dests tree
    links = []
    item = [ITEM0]
    top = []

    def new_item():
        n = item[0]
        item[0] += 1
        return n

    for ci, (title, page, sections) in enumerate(CHAPTERS):
        num = new_item()
        kids = []
        for si, (stitle, spage) in enumerate(sections):
            snum = new_item()
            if si % 2 == 0:
                name = 'section.%d.%d' % (ci, si + 1)
                names.append((name, spage))
                entry = '/A << /S /GoTo /D (%s) >>' % name
            else:
                entry = '/A << /S /GoTo /D [%s /XYZ 56 400 null] >>' % page_ref(spage)
            kids.append((snum, stitle, entry))
        top.append((num, title, '/Dest [%s /XYZ 56 560 null]' % page_ref(page), kids))
        if 0 < ci:
            links.append((page, ci))
    # One more item through a /Dest string whose value is a dictionary.
    top.append((new_item(), 'Chapter 2 by its name', '/Dest (chapter.2)', []))

    total = 0

    def write_items(items, parent):
        nonlocal total
        for i, it in enumerate(items):
            num, title, entry = it[0], it[1], it[2]
            kids = it[3] if len(it) > 3 else []
            total += 1
            chain = ' /Parent %d 0 R' % parent
            if i > 0:
                chain += ' /Prev %d 0 R' % items[i - 1][0]
            if i + 1 < len(items):
                chain += ' /Next %d 0 R' % items[i + 1][0]
            if kids:
                chain += ' /First %d 0 R /Last %d 0 R /Count %d' % (kids[0][0], kids[-1][0], len(kids))
                write_items(kids, num)
            objs[num] = '<< /Title (%s) %s%s >>' % (title, entry, chain)

    write_items(top, OUTLINES)
    objs[OUTLINES] = '<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>' % (top[0][0], top[-1][0], total)
    values = [(n, '[%s /XYZ 56 400 null]' % page_ref(p)) for n, p in names]
    values.append(('chapter.2', '<< /D [%s /FitH 560] >>' % page_ref(3)))
    values.sort()
    objs[NAMES] = '<< /Limits [(%s) (%s)] /Names [%s] >>' % (
        values[0][0], values[-1][0], ' '.join('(%s) %s' % v for v in values))

    # Page 1: the table of contents, one link per chapter, every other one through a name.
    toc = ['BT /F1 20 Tf 56 540 Td (Contents) Tj ET']
    annots = []
    for i, (page, ci) in enumerate(links):
        y = 500 - 24 * i
        num = LINK0 + i
        annots.append('%d 0 R' % num)
        toc.append('BT /F1 12 Tf 56 %d Td (%s . . . %d) Tj ET' % (y, CHAPTERS[ci][0], page))
        if i % 2:
            target = '/A << /S /GoTo /D [%s /XYZ 56 560 null] >>' % page_ref(page)
        else:
            target = '/Dest [%s /Fit]' % page_ref(page)
        objs[num] = '<< /Type /Annot /Subtype /Link /Rect [52 %d 360 %d] /Border [0 0 0] %s >>' % (y - 4, y + 14, target)
    # The last page links back to chapter 2 too.
    objs[LINK0 + 20] = ('<< /Type /Annot /Subtype /Link /Rect [52 96 360 114] /Border [0 0 0] '
                        '/A << /S /GoTo /D (section.2.1) >> >>')

    for n in range(1, NPAGES + 1):
        parent = 7 if n <= half else 8
        extra = ''
        if n == 1:
            extra = ' /Annots [%s]' % ' '.join(annots)
        elif n == NPAGES:
            extra = ' /Annots [%d 0 R]' % (LINK0 + 20)
        objs[PAGE0 + n - 1] = ('<< /Type /Page /Parent %d 0 R /Resources << /Font << /F1 %d 0 R >> >> '
                               '/Contents %d 0 R%s >>' % (parent, FONT, CONTENT0 + n - 1, extra))
        if n == 1:
            text = '\n'.join(toc)
        else:
            chapter = [c for c in CHAPTERS if c[1] <= n][-1][0]
            text = ('BT /F1 16 Tf 56 540 Td (%s) Tj ET\nBT /F1 12 Tf 56 500 Td (This is page %d of the book.) Tj ET\n'
                    'BT /F1 10 Tf 200 40 Td (%d) Tj ET' % (chapter, n, n))
            if n == NPAGES:
                text += '\nBT /F1 12 Tf 56 100 Td (See section 2.1) Tj ET'
        objs[CONTENT0 + n - 1] = tinypdf.stream(b'', text.encode('latin-1'))

    body = [objs[n] if isinstance(objs.get(n), bytes) else objs.get(n, 'null').encode('latin-1')
            for n in range(1, max(objs) + 1)]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'outline-book.pdf'), body)


main()

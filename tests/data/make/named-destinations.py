"""named-destinations.pdf and named-destinations-dests.pdf: five pages whose outline items and
links lead through named destinations. The sections are not in page order.

named-destinations.pdf is written as LaTeX (hyperref) writes: go-to actions whose /D is a string of
the /Names /Dests tree (two leaves under /Kids; values as arrays and as dictionaries holding /D),
/Dest strings, an /OpenAction to a string, a string that names nothing, and a remote go-to whose
string belongs to the other file.

named-destinations-dests.pdf has the older /Dests dictionary instead: go-to actions and /Dest entries
naming its keys (values as arrays and as dictionaries holding /D), and a view name (/Fit) that is no
key. Writes both files into tests/data."""
import os

import tinypdf

PAGES = [3, 4, 5, 6, 7]          # page n is object PAGES[n - 1]
CONTENTS = [8, 9, 10, 11, 12]
FONT = 13
FIRST_LINK = 14
HEADINGS = ['Title page', '1 Introduction', '3 Results', '2 Method', '2.1 Details and Appendix']


def page_ref(n):
    return '%d 0 R' % PAGES[n - 1]


def document(catalog_entries, link_actions, outline, extra):
    links = list(range(FIRST_LINK, FIRST_LINK + len(link_actions)))
    objs = {
        1: '<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R %s /PageMode /UseOutlines >>' % catalog_entries,
        2: '<< /Type /Pages /Kids [%s] /Count %d >>' % (' '.join('%d 0 R' % p for p in PAGES), len(PAGES)),
        FONT: '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    }
    for n, (page, content) in enumerate(zip(PAGES, CONTENTS), 1):
        annots = ' /Annots [%s]' % ' '.join('%d 0 R' % a for a in links) if n == 1 else ''
        objs[page] = ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> '
                      '/Contents %d 0 R%s >>' % (FONT, content, annots))
        objs[content] = tinypdf.stream(b'', ('BT /F1 24 Tf 72 720 Td (%s) Tj ET' % HEADINGS[n - 1]).encode())
    for i, (num, action) in enumerate(zip(links, link_actions)):
        y = 600 - 30 * i
        objs[num] = '<< /Type /Annot /Subtype /Link /Rect [72 %d 300 %d] /Border [0 0 1] %s >>' % (y, y + 20, action)

    total = [0]

    def link_items(items, parent):
        for i, (num, title, entries, kids) in enumerate(items):
            total[0] += 1
            chain = ' /Parent %d 0 R' % parent
            if i > 0:
                chain += ' /Prev %d 0 R' % items[i - 1][0]
            if i + 1 < len(items):
                chain += ' /Next %d 0 R' % items[i + 1][0]
            if kids:
                chain += ' /First %d 0 R /Last %d 0 R /Count %d' % (kids[0][0], kids[-1][0], len(kids))
                link_items(kids, num)
            objs[num] = '<< /Title (%s) %s%s >>' % (title, entries, chain)

    link_items(outline, 20)
    objs[20] = '<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>' % (outline[0][0], outline[-1][0], total[0])
    objs.update(extra)
    return [objs[n] if isinstance(objs.get(n), bytes) else objs.get(n, 'null').encode('latin-1')
            for n in range(1, max(objs) + 1)]


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')

# Strings of the /Names /Dests tree, as LaTeX writes them.
tinypdf.write(os.path.join(here, 'named-destinations.pdf'), document(
    '/Names << /Dests 30 0 R >> /OpenAction << /S /GoTo /D (section.2) >>',
    ['/A << /S /GoTo /D (section.3) >>',
     '/Dest (section.2)',
     '/A << /S /GoTo /D (subsection.2.1) >>',
     '/A << /S /GoToR /F (other.pdf) /D (section.1) >>',
     '/A << /S /URI /URI (https://example.org/) >>',
     '/A << /S /GoTo /D (section.1) >>'],
    [(21, '1 Introduction', '/A << /S /GoTo /D (section.1) >>', []),
     (22, '2 Method', '/A << /S /GoTo /D (section.2) >>', [
         (23, '2.1 Details', '/A << /S /GoTo /D (subsection.2.1) >>', []),
     ]),
     (24, '3 Results', '/A << /S /GoTo /D (section.3) >>', []),
     (25, 'Summary', '/Dest (section.3)', []),
     (26, 'Nowhere', '/A << /S /GoTo /D (section.99) >>', [])],
    {30: '<< /Kids [31 0 R 32 0 R] >>',
     31: '<< /Limits [(section.1) (section.2)] /Names [(section.1) 40 0 R (section.2) 41 0 R] >>',
     32: '<< /Limits [(section.3) (subsection.2.1)] /Names [(section.3) << /D [%s /FitH 700] >> '
         '(subsection.2.1) 43 0 R] >>' % page_ref(3),
     40: '[%s /XYZ 72 720 null]' % page_ref(2),
     41: '[%s /XYZ 72 700 null]' % page_ref(4),
     43: '<< /D [%s /XYZ 72 500 null] >>' % page_ref(5)}))

# Names of the older /Dests dictionary.
tinypdf.write(os.path.join(here, 'named-destinations-dests.pdf'), document(
    '/Dests 35 0 R /OpenAction << /S /GoTo /D /results >>',
    ['/A << /S /GoTo /D /appendix >>',
     '/Dest /intro',
     '/A << /S /GoTo /D /results >>'],
    [(21, 'Title page', '/Dest /intro', []),
     (22, 'Results', '/A << /S /GoTo /D /results >>', []),
     (23, 'Appendix', '/A << /S /GoTo /D /appendix >>', []),
     (24, 'A view name', '/A << /S /GoTo /D /Fit >>', [])],
    {35: '<< /appendix [%s /Fit] /intro 44 0 R /results 45 0 R >>' % page_ref(5),
     44: '<< /D [%s /XYZ 0 792 null] >>' % page_ref(1),
     45: '[%s /FitH 700]' % page_ref(3)}))

"""dests-page-numbers-everywhere.pdf: five pages whose destinations all give their page as a number
(counted from 0), as some writers write them: the /OpenAction, outline items by /Dest and by go-to
actions, the /Names /Dests tree (an array and a dictionary holding /D, one of them an indirect
array shared with an outline item), the older /Dests dictionary, and links on pages 1 and 5.
Each destination leads to the page whose text names it. Writes the file into tests/data."""
import os

import tinypdf

N = 5
PAGE0 = 10        # page n is object PAGE0 + n - 1
CONTENT0 = 20
FONT = 3
OUTLINES = 4
SHARED = 5        # an indirect destination array [3 /Fit] (page 4)
ITEM0 = 30
LINK0 = 40


def main():
    objs = {}
    objs[1] = ('<< /Type /Catalog /Pages 2 0 R /Outlines %d 0 R /PageMode /UseOutlines /OpenAction [2 /Fit] '
               '/Names << /Dests << /Names [(four) %d 0 R (three) << /D [2 /XYZ 0 100 0] >> (two) [1 /Fit]] >> >> '
               '/Dests << /five [4 /Fit] /one [0 /Fit] >> >>' % (OUTLINES, SHARED))
    objs[2] = '<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 300 200] >>' % (
        ' '.join('%d 0 R' % (PAGE0 + i) for i in range(N)), N)
    objs[FONT] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
    objs[SHARED] = '[3 /Fit]'
    # Items: one per page by /Dest, then one by a go-to action, one by the shared array.
    items = ['/Dest [%d /Fit]' % i for i in range(N)]
    items += ['/A << /S /GoTo /D [4 /FitH 150] >>', '/Dest %d 0 R' % SHARED]
    titles = ['Page %d' % (i + 1) for i in range(N)] + ['Action to page 5', 'Shared to page 4']
    objs[OUTLINES] = '<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>' % (
        ITEM0, ITEM0 + len(items) - 1, len(items))
    for i, (title, dest) in enumerate(zip(titles, items)):
        links = (' /Prev %d 0 R' % (ITEM0 + i - 1) if i else '') + (
            ' /Next %d 0 R' % (ITEM0 + i + 1) if i < len(items) - 1 else '')
        objs[ITEM0 + i] = '<< /Title (%s) /Parent %d 0 R %s%s >>' % (title, OUTLINES, dest, links)
    objs[LINK0] = '<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0] /Dest [4 /Fit] >>'
    objs[LINK0 + 1] = ('<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0] '
                       '/A << /S /GoTo /D [2 /Fit] >> >>')
    for i in range(N):
        annots = ' /Annots [%d 0 R]' % LINK0 if i == 0 else ' /Annots [%d 0 R]' % (LINK0 + 1) if i == N - 1 else ''
        objs[PAGE0 + i] = ('<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 %d 0 R >> >> '
                           '/Contents %d 0 R%s >>' % (FONT, CONTENT0 + i, annots))
        objs[CONTENT0 + i] = tinypdf.stream(b'', b'BT /F1 24 Tf 20 120 Td (Page %d) Tj ET' % (i + 1))

    body = [objs[n] if isinstance(objs.get(n), bytes) else objs.get(n, 'null').encode('latin-1')
            for n in range(1, max(objs) + 1)]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'dests-page-numbers-everywhere.pdf'), body)


main()

"""link-dest-page-number.pdf: three pages ("Page N" on page N); page 1 carries links whose
destinations give their page as a number (counted from 0), as some writers write them:
/Dest [2 /XYZ ...] (page 3), a go-to action's /D [1 /Fit] (page 2), and /Dest [3 /Fit] and
[-1 /Fit], which name no page of the file. Writes the file into tests/data."""
import os

import tinypdf

N = 3
PAGE0 = 4         # page n is object PAGE0 + n - 1
CONTENT0 = 7
LINK0 = 10
LINKS = ['/Dest [2 /XYZ 0 200 0]', '/A << /S /GoTo /D [1 /Fit] >>', '/Dest [3 /Fit]', '/Dest [-1 /Fit]']


def main():
    objs = {}
    objs[1] = '<< /Type /Catalog /Pages 2 0 R >>'
    objs[2] = '<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 300 200] >>' % (
        ' '.join('%d 0 R' % (PAGE0 + i) for i in range(N)), N)
    objs[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
    for i, dest in enumerate(LINKS):
        objs[LINK0 + i] = ('<< /Type /Annot /Subtype /Link /Rect [10 %d 100 %d] /Border [0 0 0] %s >>'
                           % (150 - 40 * i, 180 - 40 * i, dest))
    for i in range(N):
        annots = ' /Annots [%s]' % ' '.join('%d 0 R' % (LINK0 + k) for k in range(len(LINKS))) if i == 0 else ''
        objs[PAGE0 + i] = ('<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> '
                           '/Contents %d 0 R%s >>' % (CONTENT0 + i, annots))
        objs[CONTENT0 + i] = tinypdf.stream(b'', b'BT /F1 24 Tf 150 20 Td (Page %d) Tj ET' % (i + 1))

    body = [objs[n] if isinstance(objs[n], bytes) else objs[n].encode('latin-1') for n in range(1, max(objs) + 1)]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'link-dest-page-number.pdf'), body)


main()

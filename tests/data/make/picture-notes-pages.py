"""picture-notes-pages.pdf: three letter-size pages, each with a line of text. Page 1 draws picture 5 0 R
and page 3 draws picture 6 0 R twice; both declare 100000 x 100000 grey pixels over 64 bytes, more
than a picture may have, so each is left out with a note. Page 2 draws no picture.
usage: picture-notes-pages.py OUT.pdf"""
import sys

from mkpdf import stream, write


def main():
    font = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
    picture = (b'<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray '
               b'/BitsPerComponent 8 /Length 64 >>\nstream\n' + b'\x80' * 64 + b'\nendstream')
    contents = [b'q 200 0 0 200 72 400 cm /I Do Q BT /F1 24 Tf 72 700 Td (Page 1) Tj ET',
                b'BT /F1 24 Tf 72 700 Td (Page 2) Tj ET',
                b'q 200 0 0 200 72 400 cm /I Do Q q 200 0 0 200 340 400 cm /I Do Q BT /F1 24 Tf 72 700 Td (Page 3) Tj ET']
    objs = ['<< /Type /Catalog /Pages 2 0 R >>',
            '<< /Type /Pages /Kids [8 0 R 9 0 R 10 0 R] /Count 3 /MediaBox [0 0 612 792] >>',
            font, '', picture, picture, '']
    pictures = [5, None, 6]
    for n, p in enumerate(pictures):
        xobj = ' /XObject << /I %d 0 R >>' % p if p else ''
        objs.append('<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >>%s >> /Contents %d 0 R >>'
                    % (xobj, 11 + n))
    objs += [stream(b'', c, False) for c in contents]
    # Objects 4 and 7 are left free-standing nulls so the numbers above stay readable.
    objs[3] = objs[6] = 'null'
    write(sys.argv[1], objs)


main()

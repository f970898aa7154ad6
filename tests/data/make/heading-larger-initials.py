#!/usr/bin/python3
"""heading-larger-initials.pdf: two headings set in capitals whose initials are larger than the
rest ("THE PONDS", "BAKER FARM"), each followed by a line of body text, in an embedded subset of
Liberation Serif (simple TrueType, WinAnsi, /ToUnicode) as word processors write such headings,
runs of one size after another with a font switch, a new text object where a line of runs was
broken: "T" in one text object, "HE " and "P" in a second and "ONDS" in a third; "B", "AKER " and
"F" in one and "ARM" in a second. The initials' boxes reach a few points below the other letters'
on the same baseline. pdftotext reads "THE PONDS" and "BAKER FARM" as lines.
Needs fontTools (run with the system python). Writes the file into tests/data."""
import io
import os

import tinypdf

SERIF = '/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf'
INITIAL, REST = 18, 13


def main():
    font = tinypdf.subset_font(SERIF, 'THEPONDSBAKRFMWaldenpsyhiwtorfcgbu., ')
    cmap = font.getBestCmap()
    data = io.BytesIO()
    font.save(data)
    data = data.getvalue()
    scale = 1000 / font['head'].unitsPerEm
    widths = [round(font['hmtx'][cmap[c]][0] * scale) if c in cmap else 0 for c in range(32, 127)]

    def width(text, size):
        return sum(widths[ord(c) - 32] for c in text) * size / 1000

    def runs(parts, x, y):
        """parts: text objects, each a list of (text, size) shown one after another."""
        out = []
        for part in parts:
            ops = ['BT 1 0 0 1 %.2f %.2f Tm' % (x, y)]
            for text, size in part:
                ops.append('/F1 %g Tf (%s) Tj' % (size, text))
                x += width(text, size)
            out.append(' '.join(ops) + ' ET')
        return '\n'.join(out)

    content = '\n'.join([
        runs([[('T', INITIAL)], [('HE ', REST), ('P', INITIAL)], [('ONDS', REST)]], 72, 700),
        'BT /F1 11 Tf 72 678 Td (Walden is a clear and deep green well, half a mile long.) Tj ET',
        runs([[('B', INITIAL), ('AKER ', REST), ('F', INITIAL)], [('ARM', REST)]], 72, 640),
        'BT /F1 11 Tf 72 618 Td (Sometimes I rambled to pine groves.) Tj ET',
    ])
    tounicode = ('/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n'
                 '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n'
                 '/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n'
                 '1 begincodespacerange <00> <FF> endcodespacerange\n'
                 '1 beginbfrange <20> <7E> <0020> endbfrange\n'
                 'endcmap CMapName currentdict /CMap defineresource pop end end')
    extra = [
        '<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+LiberationSerif /FirstChar 32 /LastChar 126 '
        '/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /ToUnicode 8 0 R >>' % ' '.join(map(str, widths)),
        '<< /Type /FontDescriptor /FontName /AAAAAA+LiberationSerif /Flags 34 /FontBBox [-177 -303 1007 981] '
        '/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 80 /FontFile2 7 0 R >>',
        tinypdf.stream(b'/Length1 %d' % len(data), data),
        tinypdf.stream(b'', tounicode.encode('latin-1')),
    ]
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    tinypdf.write(os.path.join(here, 'heading-larger-initials.pdf'), tinypdf.one_page(420, 760, {'F1': 5}, content, extra))


main()

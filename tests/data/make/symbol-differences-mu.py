"""symbol-differences-mu.pdf: the standard Symbol font, not embedded, whose /Differences name
'mu', 'Omega', 'plusminus' and 'theta' at codes 1 to 4. The glyph list gives 'mu' U+00B5 (and
U+03BC); Symbol's own glyph of that name is at 0x6D, and 0xB5 there is the proportional sign.
Writes the file into tests/data."""
import os

import tinypdf

objs = tinypdf.one_page(200, 60, {'F1': 5}, 'BT 10 20 Td /F1 28 Tf <01020304> Tj ET', [
    '<< /Type /Font /Subtype /Type1 /BaseFont /Symbol '
    '/Encoding << /Type /Encoding /Differences [1 /mu /Omega /plusminus /theta] >> >>',
])
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'symbol-differences-mu.pdf'), objs)

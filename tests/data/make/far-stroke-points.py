"""far-stroke-points.pdf: a damaged page whose numbers lost digits and points, as in a file that
once took minutes to draw: wide red strokes (046 w) that run out to points millions of units
away and back, a dashed green line and a curve that do the same, and a blue line a little
past the page's edge. Only the parts on the page show; the peers draw it at once.
Writes the file into tests/data."""
import os

import tinypdf

far = [884367, 1284567, 7154167, 4416770, 2845677, 8012345, 6543210, 3456789]
strokes = []
for i in range(360):
    v, k = far[i % len(far)], 10 + i % 60 * 3
    # From an edge of the page out past it, slanting a little, and back: a band along each
    # edge shows.
    start, end, back = [((5, k), (-v, k + v // 1000), (5, k + 2)),
                        ((k, 5), (k - v // 1000, -v), (k + 2, 5)),
                        ((195, k), (v, k - v // 1000), (195, k + 2)),
                        ((k, 195), (k + v // 1000, v), (k + 2, 195))][i % 4]
    strokes.append('%d %d m %d %d l %d %d l S' % (start + end + back))
content = ('1 0 0 RG 046 w 0 J 0 j\n' + '\n'.join(strokes) + '\n'
           '0 0.6 0 RG 6 w [10 6] 3 d 10 60 m 5000000 60 l 10 20 l S [] 0 d\n'
           '0 0 0 RG 3 w 20 180 m 3000000 180 -3000000 100 180 190 c S\n'
           '0 0 1 RG 8 w 10 110 m 900 140 l S\n')
objs = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>',
    tinypdf.stream(b'', content.encode('latin-1')),
]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'far-stroke-points.pdf'), objs)

#!/usr/bin/python3
"""negative-box-rotated.pdf: pages turned by /Rotate whose media or crop boxes lie below 0 and are not square; each
draws a grey frame, a red square near the box's lower left corner, a blue one at its upper right and a line of text.
usage: negative-box-rotated.py OUT.pdf"""
import sys

from mkpdf import write

# (media box, crop box or None, rotate)
pages = [((100, -300, 300, -150), None, 90), ((-300, -300, -100, -150), None, 180), ((-1000, -1000, -700, -900), None, 270),
         ((0, -400, 200, 100), (20, -350, 180, -150), 90), ((-200, -300, 100, -100), (-180, -280, 60, -120), 270)]
objs = []
def add(s):
    objs.append(s if isinstance(s, bytes) else s.encode('latin-1')); return len(objs)
cat = add('');  tree = add(''); font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>')
kids = []
for media, crop, rot in pages:
    x1, y1, x2, y2 = crop or media
    w, h = x2 - x1, y2 - y1
    c = (f'0.5 g {x1 + 5} {y1 + 5} {w - 10} {h - 10} re f 1 g {x1 + 15} {y1 + 15} {w - 30} {h - 30} re f '
         f'1 0 0 rg {x1 + 20} {y1 + 20} 30 30 re f 0 0 1 rg {x2 - 50} {y2 - 50} 30 30 re f '
         f'0 g BT /F1 12 Tf {x1 + 55} {y1 + 25} Td (rot {rot}) Tj ET').encode()
    cs = add(b'<< /Length %d >>\nstream\n' % len(c) + c + b'\nendstream')
    cb = f' /CropBox [{" ".join(map(str, crop))}]' if crop else ''
    kids.append(add(f'<< /Type /Page /Parent {tree} 0 R /MediaBox [{" ".join(map(str, media))}]{cb} /Rotate {rot} '
                    f'/Contents {cs} 0 R /Resources << /Font << /F1 {font} 0 R >> >> >>'))
objs[cat - 1] = f'<< /Type /Catalog /Pages {tree} 0 R >>'.encode()
objs[tree - 1] = f'<< /Type /Pages /Count {len(kids)} /Kids [{" ".join(f"{k} 0 R" for k in kids)}] >>'.encode()
write(sys.argv[1], objs)

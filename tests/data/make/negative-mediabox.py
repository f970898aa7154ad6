#!/usr/bin/python3
"""negative-mediabox.pdf: pages whose media boxes lie (partly) at negative coordinates; each page fills its box
with a grey frame, a red square at the box's centre and a line of Helvetica text.
usage: negative-mediabox.py OUT.pdf"""
import sys

from mkpdf import write

boxes = [(-1000, -1000, -500, -500), (-300, 100, -100, 300), (100, -300, 300, -100), (-300, -300, -100, -100),
         (-100, -100, 100, 100), (0, 0, 200, 200)]
objs = []
def add(s):
    objs.append(s if isinstance(s, bytes) else s.encode('latin-1')); return len(objs)
cat = add('');  pages = add(''); font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>')
kids = []
for (x1, y1, x2, y2) in boxes:
    w, h = x2 - x1, y2 - y1; cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    c = (f'0.5 g {x1 + 5} {y1 + 5} {w - 10} {h - 10} re f 1 g {x1 + 15} {y1 + 15} {w - 30} {h - 30} re f '
         f'1 0 0 rg {cx - 40} {cy - 40} 80 80 re f 0 g BT /F1 14 Tf {x1 + 20} {y1 + 20} Td (box {x1} {y1} {x2} {y2}) Tj ET').encode()
    cs = add(b'<< /Length %d >>\nstream\n' % len(c) + c + b'\nendstream')
    kids.append(add(f'<< /Type /Page /Parent {pages} 0 R /MediaBox [{x1} {y1} {x2} {y2}] /Contents {cs} 0 R '
                    f'/Resources << /Font << /F1 {font} 0 R >> >> >>'))
objs[cat - 1] = f'<< /Type /Catalog /Pages {pages} 0 R >>'.encode()
objs[pages - 1] = f'<< /Type /Pages /Count {len(kids)} /Kids [{" ".join(f"{k} 0 R" for k in kids)}] >>'.encode()
write(sys.argv[1], objs)

#!/usr/bin/python3
"""A bare CFF font (FontFile3 /Type1C) whose Top DICT FontMatrix carries a shear, [0.001 0 0.000212557 0.001 0 0],
as oblique faces made from an upright design are written (Helvetica-Oblique subsets do this). The page shows
"Oblique HHHH" at 48 pt. Both peers draw the glyphs slanted; ignoring the matrix's shear draws them upright.
usage: cff-fontmatrix-shear.py OUT.pdf"""
import subprocess, sys, os, io
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkpdf
from fontTools.ttLib import TTFont
from fontTools import subset
text = 'Oblique HHHH'
f = TTFont(subprocess.check_output(["fc-match", "-f", "%{file}", "Nimbus Sans:style=Regular:fontformat=CFF"]).decode())
opts = subset.Options(); opts.desubroutinize = True; opts.notdef_outline = True
ss = subset.Subsetter(opts); ss.populate(text=text); ss.subset(f)
cff = f['CFF '].cff
td = cff[cff.fontNames[0]]
td.FontMatrix = [0.001, 0, 0.000212557, 0.001, 0, 0]
cff.fontNames = ['SKEWXX+NimbusSans-Oblique']
bio = io.BytesIO(); cff.compile(bio, f); data = bio.getvalue()
cm = f.getBestCmap(); hm = f['hmtx']
widths = [hm[cm[c]][0] if c in cm else 0 for c in range(32, 127)]
content = 'BT /F1 48 Tf 20 60 Td (%s) Tj ET' % text
objs = mkpdf.page_objs(420, 130, '<< /Font << /F1 5 0 R >> >>', content)
objs += ['<< /Type /Font /Subtype /Type1 /BaseFont /SKEWXX+NimbusSans-Oblique /FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>' % ' '.join(map(str, widths)),
         '<< /Type /FontDescriptor /FontName /SKEWXX+NimbusSans-Oblique /Flags 96 /FontBBox [-200 -300 1200 1000] /ItalicAngle -12 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 /FontFile3 7 0 R >>',
         mkpdf.stream(b'/Subtype /Type1C', data)]
mkpdf.write(sys.argv[1], objs)

#!/usr/bin/python3
"""cidtogid-opentype-file.pdf / cidtogid-fontfile2.pdf: the word "Welcome" in a Type0 font over a CIDFontType2 whose
CIDs are NOT glyph ids: CID k (k = 1..n) is mapped to its glyph through a /CIDToGIDMap stream.
The font program (a TrueType font, subset to the few glyphs needed, glyph order reversed so that
CID != GID) is embedded as /FontFile3 with /Subtype /OpenType in cidtogid-opentype-file.pdf and as /FontFile2
in cidtogid-fontfile2.pdf; both files must show "Welcome" (ToUnicode included)."""
import subprocess, io, struct, zlib
from fontTools.ttLib import TTFont
from fontTools import subset

SRC = subprocess.check_output(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"]).decode()   # the installed DejaVu Sans
TEXT = "Welcome"
opts = subset.Options(); opts.glyph_names = True; opts.notdef_outline = True
opts.layout_features = []; opts.name_IDs = []; opts.drop_tables += ["GPOS", "GSUB", "GDEF", "kern"]
sub = subset.Subsetter(opts); sub.populate(text=TEXT)
font = TTFont(SRC); sub.subset(font)
order = font.getGlyphOrder()                     # .notdef + glyphs of the text
rev = [order[0]] + list(reversed(order[1:]))     # reverse all but .notdef: CID k -> a GID that differs
font.setGlyphOrder(rev)
buf = io.BytesIO(); font.save(buf); font = TTFont(io.BytesIO(buf.getvalue())); prog = buf.getvalue()
cmap = font.getBestCmap(); gid_of = {n: i for i, n in enumerate(font.getGlyphOrder())}
chars = sorted(set(TEXT))
cid_of = {ch: k + 1 for k, ch in enumerate(chars)}             # CIDs 1..n in character order
c2g = [0] * (len(chars) + 1)
for ch in chars: c2g[cid_of[ch]] = gid_of[cmap[ord(ch)]]
assert any(c2g[k] != k for k in range(1, len(c2g)))
upem = font["head"].unitsPerEm; hmtx = font["hmtx"]
widths = b" ".join(b"%d" % round(hmtx[font.getGlyphOrder()[c2g[cid_of[ch]]]][0] * 1000 / upem) for ch in chars)
tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def /CMapType 2 def\n"
             b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n%d beginbfchar\n" % len(chars) +
             b"".join(b"<%04X> <%04X>\n" % (cid_of[ch], ord(ch)) for ch in chars) +
             b"endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
text = b"".join(b"%04X" % cid_of[ch] for ch in TEXT)

def build(ff3):
    def stream(d, data):
        z = zlib.compress(data); return d + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(z) + z + b"\nendstream"
    ffkey = b"/FontFile3 9 0 R" if ff3 else b"/FontFile2 9 0 R"
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"<<", b"BT /F1 40 Tf 20 35 Td <" + text + b"> Tj ET"),
        5: b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 10 0 R >>",
        6: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
           b"/FontDescriptor 7 0 R /CIDToGIDMap 8 0 R /W [1 [" + widths + b"]] >>",
        7: b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 " + ffkey + b" >>",
        8: stream(b"<<", b"".join(struct.pack(">H", g) for g in c2g)),
        9: stream(b"<< /Subtype /OpenType" if ff3 else b"<< /Length1 %d" % len(prog), prog),
        10: stream(b"<<", tounicode),
    }
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n"); off = {}
    for n in sorted(objs):
        off[n] = len(out); out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % off[n] for n in sorted(objs))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    return bytes(out)

open("cidtogid-opentype-file.pdf", "wb").write(build(True))
open("cidtogid-fontfile2.pdf", "wb").write(build(False))
print("CIDToGIDMap", c2g)

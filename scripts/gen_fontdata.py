#!/usr/bin/env python3
"""Generates the compiled-in font data tables of fonts/ from published sources.

Usage: gen_fontdata.py SOURCE_DIR [OUT_DIR]

SOURCE_DIR holds Adobe's Core14 AFM files (Courier.afm ... ZapfDingbats.afm) and the
Adobe Glyph List files glyphlist.txt (AGL 2.0) and zapfdingbats.txt (Debian's libpdfbox2-java
carries all of them as resources inside its jar). WinAnsiEncoding and
MacRomanEncoding are derived from the Windows-1252 and Mac OS Roman code pages named
through the Latin glyph set of the AFM files; MacExpertEncoding (PDF reference, Appendix D)
and the CFF Expert encoding are written out below. The output is three .inc files that the
units PDEncoding, PDBuiltInFontMap and PDAdobeGlyphList include; run once, commit the result.
"""
import os
import sys

SRC = sys.argv[1]
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "fonts")

LATIN_FONTS = ["Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
               "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
               "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman"]
ALL_FONTS = LATIN_FONTS + ["Symbol", "ZapfDingbats"]


def sort_key(name):
    # Case-blind order, digits before letters, a prefix before its extensions; names that
    # differ only in case put the lower-case letter first (matches CompareGlyphNames).
    return (name.lower(), tuple(1 if c.isupper() else 0 for c in name))


def read_afm(font):
    metrics = []  # (code, name, width)
    bbox = None
    with open(os.path.join(SRC, font + ".afm"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("FontBBox"):
                bbox = [int(v) for v in line.split()[1:5]]
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if len(words) >= 2:
                    fields[words[0]] = words[1]
            metrics.append((int(fields["C"]), fields["N"], int(float(fields["WX"]))))
    return metrics, bbox


def read_glyph_list(name):
    entries = []
    with open(os.path.join(SRC, name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            glyph, values = line.strip().split(";")
            entries.append((glyph, int(values.split()[0], 16)))
    return entries


afm = {font: read_afm(font) for font in ALL_FONTS}
agl = read_glyph_list("glyphlist.txt")
assert len(agl) == 4281, len(agl)
agl_map = dict(agl)
zapf_list = [e for e in read_glyph_list("zapfdingbats.txt") if e[0] != "space"]
assert len(zapf_list) == 201, len(zapf_list)

# --- encodings -------------------------------------------------------------------------

def from_afm(font, skip=()):
    table = [""] * 256
    for code, name, _ in afm[font][0]:
        if 0 <= code < 256 and code not in skip:
            table[code] = name
    return table


standard = from_afm("Helvetica")
symbol = from_afm("Symbol", skip={160, 240})
zapf = from_afm("ZapfDingbats", skip=set(range(128, 142)))

latin_names = sorted({n for _, n, _ in afm["Helvetica"][0]})
by_unicode = {}
for n in latin_names:
    by_unicode.setdefault(agl_map[n], n)


def from_code_page(codec, overrides):
    table = [""] * 256
    for code in range(32, 256):
        if code in overrides:
            table[code] = overrides[code]
            continue
        try:
            u = ord(bytes([code]).decode(codec))
        except UnicodeDecodeError:
            continue
        if u < 32 or u == 127:
            continue
        table[code] = by_unicode[u]
    return table


win_ansi = from_code_page("cp1252", {127: "bullet", 129: "bullet", 141: "bullet", 143: "bullet",
                                      144: "bullet", 157: "bullet", 128: "Euro", 160: "space",
                                      173: "hyphen"})
mac_roman = from_code_page("mac_roman", {
    39: "quotesingle", 96: "grave", 127: "UL", 173: "notequal", 176: "infinity", 178: "lessequal",
    179: "greaterequal", 182: "partialdiff", 183: "summation", 184: "product", 185: "pi",
    186: "integral", 189: "Omega", 195: "radical", 197: "approxequal", 198: "Delta",
    202: "space", 215: "lozenge", 219: "currency", 240: "apple"})

MAC_EXPERT = """
32 space 33 exclamsmall 34 Hungarumlautsmall 35 centoldstyle 36 dollaroldstyle 37 dollarsuperior
38 ampersandsmall 39 Acutesmall 40 parenleftsuperior 41 parenrightsuperior 42 twodotenleader
43 onedotenleader 44 comma 45 hyphen 46 period 47 fraction 48 zerooldstyle 49 oneoldstyle
50 twooldstyle 51 threeoldstyle 52 fouroldstyle 53 fiveoldstyle 54 sixoldstyle 55 sevenoldstyle
56 eightoldstyle 57 nineoldstyle 58 colon 59 semicolon 61 threequartersemdash 63 questionsmall
68 Ethsmall 71 onequarter 72 onehalf 73 threequarters 74 oneeighth 75 threeeighths 76 fiveeighths
77 seveneighths 78 onethird 79 twothirds 86 ff 87 fi 88 fl 89 ffi 90 ffl 91 parenleftinferior
93 parenrightinferior 94 Circumflexsmall 95 hypheninferior 96 Gravesmall 97 Asmall 98 Bsmall
99 Csmall 100 Dsmall 101 Esmall 102 Fsmall 103 Gsmall 104 Hsmall 105 Ismall 106 Jsmall 107 Ksmall
108 Lsmall 109 Msmall 110 Nsmall 111 Osmall 112 Psmall 113 Qsmall 114 Rsmall 115 Ssmall 116 Tsmall
117 Usmall 118 Vsmall 119 Wsmall 120 Xsmall 121 Ysmall 122 Zsmall 123 colonmonetary 124 onefitted
125 rupiah 126 Tildesmall 129 asuperior 130 centsuperior 135 Aacutesmall 136 Agravesmall
137 Acircumflexsmall 138 Adieresissmall 139 Atildesmall 140 Aringsmall 141 Ccedillasmall
142 Eacutesmall 143 Egravesmall 144 Ecircumflexsmall 145 Edieresissmall 146 Iacutesmall
147 Igravesmall 148 Icircumflexsmall 149 Idieresissmall 150 Ntildesmall 151 Oacutesmall
152 Ogravesmall 153 Ocircumflexsmall 154 Odieresissmall 155 Otildesmall 156 Uacutesmall
157 Ugravesmall 158 Ucircumflexsmall 159 Udieresissmall 161 eightsuperior 162 fourinferior
163 threeinferior 164 sixinferior 165 eightinferior 166 seveninferior 167 Scaronsmall
169 centinferior 170 twoinferior 172 Dieresissmall 174 Caronsmall 175 osuperior 176 fiveinferior
178 commainferior 179 periodinferior 180 Yacutesmall 182 dollarinferior 185 Thornsmall
187 nineinferior 188 zeroinferior 189 Zcaronsmall 190 AEsmall 191 Oslashsmall
192 questiondownsmall 193 oneinferior 194 Lslashsmall 201 Cedillasmall 207 OEsmall
208 figuredash 209 hyphensuperior 214 exclamdownsmall 216 Ydieresissmall 218 onesuperior
219 twosuperior 220 threesuperior 221 foursuperior 222 fivesuperior 223 sixsuperior
224 sevensuperior 225 ninesuperior 226 zerosuperior 228 esuperior 229 rsuperior 230 tsuperior
233 isuperior 234 ssuperior 235 dsuperior 241 lsuperior 242 Ogoneksmall 243 Brevesmall
244 Macronsmall 245 bsuperior 246 nsuperior 247 msuperior 248 commasuperior 249 periodsuperior
250 Dotaccentsmall 251 Ringsmall
"""

EXPERT = """
32 space 33 exclamsmall 34 Hungarumlautsmall 36 dollaroldstyle 37 dollarsuperior 38 ampersandsmall
39 Acutesmall 40 parenleftsuperior 41 parenrightsuperior 42 twodotenleader 43 onedotenleader
44 comma 45 hyphen 46 period 47 fraction 48 zerooldstyle 49 oneoldstyle 50 twooldstyle
51 threeoldstyle 52 fouroldstyle 53 fiveoldstyle 54 sixoldstyle 55 sevenoldstyle 56 eightoldstyle
57 nineoldstyle 58 colon 59 semicolon 60 commasuperior 61 threequartersemdash 62 periodsuperior
63 questionsmall 65 asuperior 66 bsuperior 67 centsuperior 68 dsuperior 69 esuperior 73 isuperior
76 lsuperior 77 msuperior 78 nsuperior 79 osuperior 82 rsuperior 83 ssuperior 84 tsuperior 86 ff
87 fi 88 fl 89 ffi 90 ffl 91 parenleftinferior 93 parenrightinferior 94 Circumflexsmall
95 hyphensuperior 96 Gravesmall 97 Asmall 98 Bsmall 99 Csmall 100 Dsmall 101 Esmall 102 Fsmall
103 Gsmall 104 Hsmall 105 Ismall 106 Jsmall 107 Ksmall 108 Lsmall 109 Msmall 110 Nsmall 111 Osmall
112 Psmall 113 Qsmall 114 Rsmall 115 Ssmall 116 Tsmall 117 Usmall 118 Vsmall 119 Wsmall 120 Xsmall
121 Ysmall 122 Zsmall 123 colonmonetary 124 onefitted 125 rupiah 126 Tildesmall
161 exclamdownsmall 162 centoldstyle 163 Lslashsmall 166 Scaronsmall 167 Zcaronsmall
168 Dieresissmall 169 Brevesmall 170 Caronsmall 172 Dotaccentsmall 175 Macronsmall
178 figuredash 179 hypheninferior 182 Ogoneksmall 183 Ringsmall 184 Cedillasmall 188 onequarter
189 onehalf 190 threequarters 191 questiondownsmall 192 oneeighth 193 threeeighths
194 fiveeighths 195 seveneighths 196 onethird 197 twothirds 200 zerosuperior 201 onesuperior
202 twosuperior 203 threesuperior 204 foursuperior 205 fivesuperior 206 sixsuperior
207 sevensuperior 208 eightsuperior 209 ninesuperior 210 zeroinferior 211 oneinferior
212 twoinferior 213 threeinferior 214 fourinferior 215 fiveinferior 216 sixinferior
217 seveninferior 218 eightinferior 219 nineinferior 220 centinferior 221 dollarinferior
222 periodinferior 223 commainferior 224 Agravesmall 225 Aacutesmall 226 Acircumflexsmall
227 Atildesmall 228 Adieresissmall 229 Aringsmall 230 AEsmall 231 Ccedillasmall 232 Egravesmall
233 Eacutesmall 234 Ecircumflexsmall 235 Edieresissmall 236 Igravesmall 237 Iacutesmall
238 Icircumflexsmall 239 Idieresissmall 240 Ethsmall 241 Ntildesmall 242 Ogravesmall
243 Oacutesmall 244 Ocircumflexsmall 245 Otildesmall 246 Odieresissmall 247 OEsmall
248 Oslashsmall 249 Ugravesmall 250 Uacutesmall 251 Ucircumflexsmall 252 Udieresissmall
253 Yacutesmall 254 Thornsmall 255 Ydieresissmall
"""


def from_list(text):
    table = [""] * 256
    words = text.split()
    for i in range(0, len(words), 2):
        table[int(words[i])] = words[i + 1]
    return table


mac_expert = from_list(MAC_EXPERT)
expert = from_list(EXPERT)

encodings = [("MacRomanEncoding", mac_roman, 224), ("MacExpertEncoding", mac_expert, 165),
             ("WinAnsiEncoding", win_ansi, 224), ("StandardEncoding", standard, 149),
             ("ExpertEncoding", expert, 165), ("SymbolEncoding", symbol, 188),
             ("ZapfDingbatsEncoding", zapf, 188)]
for name, table, count in encodings:
    named = sum(1 for n in table if n)
    assert named == count, (name, named)
assert set(n for n in mac_expert if n) == set(n for n in expert if n)

HEADER = "// Generated by scripts/gen_fontdata.py from published data; do not edit.\n"


def c_table(name, table):
    lines = ["constexpr TqvEncodingTable %s = {{" % name]
    for row in range(0, 256, 8):
        lines.append("    " + " ".join('"%s",' % n for n in table[row:row + 8]))
    lines.append("}};")
    return "\n".join(lines)


with open(os.path.join(OUT, "PDEncodingTables.inc"), "w") as f:
    f.write(HEADER)
    for name, table, _ in encodings:
        f.write("\n" + c_table(name, table) + "\n")

# --- standard-font metrics -------------------------------------------------------------

width_tables = []
for font in ALL_FONTS:
    if font == "Courier-Bold":
        continue  # Courier's table serves both
    entries = [(n, w) for _, n, w in afm[font][0]]
    if font == "Helvetica-Bold":
        entries.append(("dbldaggerumlaut", 556))
    entries.sort(key=lambda e: sort_key(e[0]))
    names = [e[0] for e in entries]
    assert len(set(names)) == len(names)
    width_tables.append((font, entries))

with open(os.path.join(OUT, "PDBuiltInFontMapTables.inc"), "w") as f:
    f.write(HEADER)
    for font, entries in width_tables:
        ident = "Widths" + font.replace("-", "")
        f.write("\nconstexpr TqvBuiltInFontWidths %s[] = {\n" % ident)
        for i in range(0, len(entries), 4):
            f.write("    " + " ".join('{"%s", %d},' % e for e in entries[i:i + 4]) + "\n")
        f.write("};\n")
    f.write("\n// FontBBox of each font's metrics: left, bottom, right, top.\n")
    for font in ALL_FONTS:
        f.write("constexpr int BBox%s[4] = {%s};\n" % (font.replace("-", ""), ", ".join(map(str, afm[font][1]))))

# --- glyph lists -----------------------------------------------------------------------

agl_sorted = sorted(agl, key=lambda e: sort_key(e[0]))
zapf_sorted = sorted(zapf_list, key=lambda e: sort_key(e[0]))

symbol_codes = {}
for code, name in enumerate(symbol):
    if name:
        u = agl_map[name]
        assert u not in symbol_codes
        symbol_codes[u] = code
assert len(symbol_codes) == 188
private = [u for u in symbol_codes if 0xE000 <= u <= 0xF8FF]
assert len(private) == 29, len(private)
for u, code in [(0x00A0, 32), (0x00B7, 183), (0x0394, 68), (0x03A9, 87), (0x03BC, 109),
                (0x20AC, 160), (0x2215, 164)]:
    assert u not in symbol_codes
    symbol_codes[u] = code
assert len(symbol_codes) == 195

with open(os.path.join(OUT, "PDAdobeGlyphListTables.inc"), "w") as f:
    f.write(HEADER)
    for ident, entries in [("AdobeGlyphList", agl_sorted), ("ZapfDingbatsGlyphList", zapf_sorted)]:
        f.write("\nconstexpr std::array<TGlyphList, %d> %sData = {{\n" % (len(entries), ident))
        for i in range(0, len(entries), 4):
            f.write("    " + " ".join('{"%s", 0x%04X},' % e for e in entries[i:i + 4]) + "\n")
        f.write("}};\n")
    f.write("\n// Unicode value -> code of the Symbol font, sorted by value.\n")
    f.write("constexpr std::array<std::pair<uint16_t, uint16_t>, %d> SymbolCodes = {{\n" % len(symbol_codes))
    items = sorted(symbol_codes.items())
    for i in range(0, len(items), 6):
        f.write("    " + " ".join("{0x%04X, %d}," % e for e in items[i:i + 6]) + "\n")
    f.write("}};\n")
print("written to", OUT)

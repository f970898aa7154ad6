"""The few PDF-writing helpers the fixture scripts of this folder share."""
import zlib


def stream(dict_body, data):
    """A Flate-compressed stream object; dict_body holds the entries other than /Filter and /Length."""
    packed = zlib.compress(data)
    return b'<< %s /Filter /FlateDecode /Length %d >>\nstream\n' % (dict_body, len(packed)) + packed + b'\nendstream'


def one_page(width, height, fonts, content, extra):
    """Objects 1-4 (catalog, pages, page, content) of a page whose font resources are
    fonts ({tag: object number}), followed by the objects of extra (numbered 5 on)."""
    res = b' '.join(b'/%s %d 0 R' % (tag.encode(), num) for tag, num in fonts.items())
    return [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << %s >> >> '
        b'/Contents 4 0 R >>' % (width, height, res),
        stream(b'', content.encode('latin-1')),
    ] + [o.encode('latin-1') if isinstance(o, str) else o for o in extra]


def write(path, objs):
    out = bytearray(b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for number, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
    out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
    with open(path, 'wb') as f:
        f.write(out)


def sfnt(tables):
    """An sfnt (TrueType) file of {tag: bytes}, its directory in tag order with right checksums."""
    import struct
    tags = sorted(tables)
    n = len(tags)
    shift = max(i for i in range(16) if (1 << i) <= n)
    head = struct.pack('>IHHHH', 0x00010000, n, 16 << shift, shift, n * 16 - (16 << shift))
    offset = 12 + 16 * n
    entries, body = b'', b''
    for t in tags:
        d = tables[t]
        padded = d + b'\0' * (-len(d) % 4)
        checksum = sum(struct.unpack('>%dI' % (len(padded) // 4), padded)) & 0xFFFFFFFF
        entries += struct.pack('>4sIII', t.encode('latin-1'), checksum, offset + len(body), len(d))
        body += padded
    return head + entries + body


def subset_font(path, text, **open_args):
    """A fontTools font of the program at path cut down to the glyphs of text: no names table,
    no layout features, an outlined .notdef; CFF outlines keep their glyph names and lose their
    subroutines, TrueType outlines lose their hinting."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    font = TTFont(path, **open_args)
    options = subset.Options()
    options.name_IDs = []
    options.notdef_outline = True
    options.layout_features = []
    if 'CFF ' in font:
        options.glyph_names = True
        options.desubroutinize = True
    else:
        options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    return font

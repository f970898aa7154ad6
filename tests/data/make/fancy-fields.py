"""fancy-fields.pdf: fields whose appearances carry what the user sees, for flattening. Page 1
upright, page 2 the same fields on a page turned 90 degrees. On each page: a push button whose
appearance draws an image and a caption; a text field turned a quarter (/MK /R 90, its appearance
turned by /Matrix); a list box showing all its options with the chosen one highlighted; two checked
check boxes sharing one appearance stream; a radio group; a multi-line text field; a visible
signature field whose appearance draws an image and a line of text; a hidden and a NoView text
field sharing one appearance (neither is shown); a push button without appearance or caption over
the heading (a hot spot); and a text field with a value but no appearance. Writes the file into
tests/data."""
import os

import tinypdf

HELV, ZADB = 5, 6


def image(w, h, pixel):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes(pixel(x, y))
    return tinypdf.stream(b'/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB '
                          b'/BitsPerComponent 8' % (w, h), bytes(data))


def form(bbox, content, resources='', matrix=None):
    extra = b' /Matrix [%s]' % ' '.join('%g' % v for v in matrix).encode() if matrix else b''
    return tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [%s]%s /Resources << %s >>' %
                          (' '.join('%g' % v for v in bbox).encode(), extra, resources.encode()),
                          content.encode('latin-1'))


objs = {}
fields = []
annots = {3: [], 4: []}
next_num = [9]


def add(body):
    n = next_num[0]
    next_num[0] += 1
    objs[n] = body.encode('latin-1') if isinstance(body, str) else body
    return n


def fields_on(page):
    # Shared pictures and looks of the page's fields.
    icon = add(image(16, 16, lambda x, y: (40 + 12 * x, 200 - 10 * y, 90 if (x // 4 + y // 4) % 2 else 220)))
    seal = add(image(24, 24, lambda x, y: (200, 30 + 8 * x, 30 + 8 * y) if (x - 12) ** 2 + (y - 12) ** 2 < 110
                     else (255, 255, 255)))
    res_helv = '/Font << /Helv %d 0 R >>' % HELV

    def widget(entries, ap):
        n = add('<< /Type /Annot /Subtype /Widget /P %d 0 R /F 4 %s /AP %s >>' % (page, entries, ap))
        annots[page].append(n)
        return n

    # Push button: a bevelled box, the icon and a caption.
    button = add(form([0, 0, 150, 50],
                      '0.85 0.85 0.9 rg 0 0 150 50 re f 0 0 0 RG 1 w 0.5 0.5 149 49 re S '
                      '1 g 2 2 m 2 48 l 148 48 l 146 46 l 4 46 l 4 4 l f '
                      '0.5 g 148 48 m 148 2 l 2 2 l 4 4 l 146 4 l 146 46 l f '
                      'q 32 0 0 32 9 9 cm /Icon Do Q BT /Helv 14 Tf 0 0 0.5 rg 52 19 Td (Push me) Tj ET',
                      res_helv + ' /XObject << /Icon %d 0 R >>' % icon))
    fields.append(widget('/FT /Btn /Ff 65536 /T (button%d) /Rect [50 650 200 700] '
                         '/MK << /BG [0.85 0.85 0.9] /BC [0 0 0] /CA (Push me) >> /DA (/Helv 14 Tf 0 0 0.5 rg)' % page,
                         '<< /N %d 0 R >>' % button))
    # Turned text field: 30 wide and 150 high on the page, its text running upwards.
    turned = add(form([0, 0, 150, 30],
                      '1 1 0.8 rg 0 0 150 30 re f 0 0 1 RG 1 w 0.5 0.5 149 29 re S '
                      '/Tx BMC q 1 1 148 28 re W n BT /Helv 14 Tf 0 0 1 rg 4 10 Td (Turned text) Tj ET Q EMC',
                      res_helv, [0, 1, -1, 0, 30, 0]))
    fields.append(widget('/FT /Tx /T (turned%d) /V (Turned text) /Rect [250 520 280 670] '
                         '/MK << /R 90 /BG [1 1 0.8] /BC [0 0 1] >> /DA (/Helv 14 Tf 0 0 1 rg)' % page,
                         '<< /N %d 0 R >>' % turned))
    # List box: every option, the chosen one on a blue band.
    listbox = add(form([0, 0, 150, 80],
                       '1 g 0 0 150 80 re f 0 G 1 w 0.5 0.5 149 79 re S '
                       '/Tx BMC q 1 1 148 78 re W n 0.6 0.75 0.9 rg 1 43 148 18 re f '
                       'BT /Helv 12 Tf 0 g 4 66 Td (Apple) Tj 0 -18 Td (Banana) Tj 0 -18 Td (Cherry) Tj '
                       '0 -18 Td (Damson) Tj ET Q EMC', res_helv))
    fields.append(widget('/FT /Ch /T (list%d) /Opt [(Apple) (Banana) (Cherry) (Damson)] /V (Banana) /I [1] '
                         '/Rect [50 420 200 500] /DA (/Helv 12 Tf 0 g)' % page, '<< /N %d 0 R >>' % listbox))
    # Check boxes sharing their looks.
    on = add(form([0, 0, 20, 20], '1 g 0 0 20 20 re f 0 G 1 w 0.5 0.5 19 19 re S '
                  'BT /ZaDb 16 Tf 0 0.4 0 rg 3 4 Td (4) Tj ET', '/Font << /ZaDb %d 0 R >>' % ZADB))
    off = add(form([0, 0, 20, 20], '1 g 0 0 20 20 re f 0 G 1 w 0.5 0.5 19 19 re S'))
    for k, x in enumerate((50, 80)):
        fields.append(widget('/FT /Btn /T (agree%d_%d) /V /Yes /AS /Yes /Rect [%d 370 %d 390] /MK << /CA (4) >> '
                             '/DA (/ZaDb 0 Tf 0 g)' % (page, k, x, x + 20),
                             '<< /N << /Yes %d 0 R /Off %d 0 R >> >>' % (on, off)))
    # Radio group: the second of two is on.
    dot = add(form([0, 0, 16, 16], '0 G 1 w 8 15.5 m 12.1 15.5 15.5 12.1 15.5 8 c 15.5 3.9 12.1 0.5 8 0.5 c '
                   '3.9 0.5 0.5 3.9 0.5 8 c 0.5 12.1 3.9 15.5 8 15.5 c S 0.7 0 0 rg 8 12 m 10.2 12 12 10.2 12 8 c '
                   '12 5.8 10.2 4 8 4 c 5.8 4 4 5.8 4 8 c 4 10.2 5.8 12 8 12 c f'))
    ring = add(form([0, 0, 16, 16], '0 G 1 w 8 15.5 m 12.1 15.5 15.5 12.1 15.5 8 c 15.5 3.9 12.1 0.5 8 0.5 c '
                    '3.9 0.5 0.5 3.9 0.5 8 c 0.5 12.1 3.9 15.5 8 15.5 c S'))
    group = add('')
    kids = []
    for name, state, x in (('A', '/Off', 120), ('B', '/B', 150)):
        kids.append(widget('/Parent %d 0 R /AS %s /Rect [%d 372 %d 388]' % (group, state, x, x + 16),
                           '<< /N << /%s %d 0 R /Off %d 0 R >> >>' % (name, dot, ring)))
    objs[group] = ('<< /FT /Btn /Ff 49152 /T (pick%d) /V /B /Kids [%s] >>' %
                   (page, ' '.join('%d 0 R' % k for k in kids))).encode()
    fields.append(group)
    # Multi-line text.
    notes = add(form([0, 0, 200, 60], '0.95 0.95 1 rg 0 0 200 60 re f 0 G 1 w 0.5 0.5 199 59 re S '
                     '/Tx BMC q 1 1 198 58 re W n BT /Helv 11 Tf 0 g 4 45 Td 13 TL (Notes on several) Tj '
                     '(lines of this field) \' ET Q EMC', res_helv))
    fields.append(widget('/FT /Tx /Ff 4096 /T (notes%d) /V (Notes on several lines of this field) '
                         '/Rect [300 600 500 660] /DA (/Helv 11 Tf 0 g)' % page, '<< /N %d 0 R >>' % notes))
    # Visible signature: a seal and a line of text.
    sig = add(form([0, 0, 200, 80], '1 1 0.95 rg 0 0 200 80 re f 0.4 0.2 0 RG 2 w 1 1 198 78 re S '
                   'q 60 0 0 60 10 10 cm /Seal Do Q BT /Helv 11 Tf 0.3 0.1 0 rg 80 45 Td (Signed by) Tj '
                   '0 -14 Td (Quinn Tester) Tj ET', res_helv + ' /XObject << /Seal %d 0 R >>' % seal))
    fields.append(widget('/FT /Sig /T (signature%d) /Rect [300 400 500 480]' % page, '<< /N %d 0 R >>' % sig))
    # A bare hot spot over the heading (a button without appearance or caption) and a text field
    # with a value but no appearance: the one shows nothing, the other gets the look a save gives.
    n = add('<< /Type /Annot /Subtype /Widget /P %d 0 R /F 4 /FT /Btn /Ff 65536 /T (spot%d) '
            '/Rect [45 735 300 760] /MK << >> /DA (/Helv 0 Tf 1 1 1 rg) /A << /S /URI /URI (https://example.org) >> >>'
            % (page, page))
    annots[page].append(n)
    fields.append(n)
    n = add('<< /Type /Annot /Subtype /Widget /P %d 0 R /F 4 /FT /Tx /T (plain%d) /V (Plain value) '
            '/Rect [50 300 250 320] /DA (/Helv 11 Tf 0 g) >>' % (page, page))
    annots[page].append(n)
    fields.append(n)
    # Hidden (F 2) and NoView (F 32) fields, one look between them.
    secret = add(form([0, 0, 150, 20], '1 0 0 rg 0 0 150 20 re f BT /Helv 12 Tf 1 g 4 6 Td (Never shown) Tj ET',
                      res_helv))
    for k, flags in enumerate((6, 36)):
        n = add('<< /Type /Annot /Subtype /Widget /P %d 0 R /F %d /FT /Tx /T (hidden%d_%d) /V (Never shown) '
                '/Rect [300 %d 450 %d] /DA (/Helv 12 Tf 0 g) /AP << /N %d 0 R >> >>' %
                (page, flags, page, k, 300 - 30 * k, 320 - 30 * k, secret))
        annots[page].append(n)
        fields.append(n)


fields_on(3)
fields_on(4)
content = ('0.93 0.96 0.93 rg 30 250 552 480 re f 0 g BT /Helv 18 Tf 50 740 Td (Fields that look as they are) Tj ET '
           '0.5 G 1 w 40 260 m 572 260 l S')
head = [
    b'<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DR << /Font << /Helv %d 0 R /ZaDb %d 0 R >> >> '
    b'/DA (/Helv 0 Tf 0 g) /SigFlags 1 >> >>' % (b' '.join(b'%d 0 R' % f for f in fields), HELV, ZADB),
    b'<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv %d 0 R >> >> '
    b'/Contents 7 0 R /Annots [%s] >>' % (HELV, b' '.join(b'%d 0 R' % a for a in annots[3])),
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Resources << /Font << /Helv %d 0 R >> >> '
    b'/Contents 8 0 R /Annots [%s] >>' % (HELV, b' '.join(b'%d 0 R' % a for a in annots[4])),
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>',
    tinypdf.stream(b'', content.encode('latin-1')),
    tinypdf.stream(b'', content.encode('latin-1')),
]
out = head + [objs[n] for n in range(9, next_num[0])]
here = os.path.dirname(os.path.abspath(__file__))
tinypdf.write(os.path.join(here, '..', 'fancy-fields.pdf'), out)

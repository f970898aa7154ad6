"""Soft masks around and inside form XObjects, as the graphics state's parameter: the peers draw
each band as described. Writes two files into tests/data.

smask-form-without-group.pdf (forms without /Group paint each object under the state's mask):
  top      a form sets a mask of its own (white right of x 200) after an unmasked fill: the
           orange left part shows whole, the right part only right of x 200
  second   the page after that form: the mask ended with the form, the grey band shows whole
  then the page sets its mask (white right of x 150) and never restores it:
  third    a form sets a second mask (white in this band only): the green band shows whole, not
           only its right half
  fourth   a form sets /SMask /None: the red band shows whole
  bottom   the page again: its mask is in force after both forms, the blue band shows right of 150

smask-around-group-form.pdf (a transparency group is masked as a whole by the mask in force):
  the page sets its mask (white right of x 150), then draws three group forms:
  top      the group sets /SMask /None inside: still only its right half shows
  middle   the group sets a mask of its own (white in this band, left of x 225): the two masks
           multiply, only x 150 to 225 shows
  bottom   an isolated group: only its right half shows
"""
import os

import tinypdf

W, H = 300, 300


def group(content):
    return tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 %d %d] '
                          b'/Group << /Type /Group /S /Transparency /CS /DeviceGray >>' % (W, H), content.encode())


def mask(first):
    return '<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>' % first


def form(content, with_group=False):
    # Forms list the page's ExtGStates (objects 5 on) under the same names; with_group is True or
    # the group's extra entries.
    g = b''
    if with_group:
        g = b' /Group << /Type /Group /S /Transparency%s >>' % (b'' if with_group is True else with_group)
    return tinypdf.stream(b'/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Resources << /ExtGState << /PM 6 0 R '
                          b'/M2 8 0 R /M3 10 0 R /N 11 0 R >> >>%s' % (W, H, g), content.encode())


def page(name, content, forms):
    names = ' '.join('/F%d %d 0 R' % (i, 12 + i) for i in range(len(forms)))
    objs = [
        b'<< /Type /Catalog /Pages 2 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /ExtGState << /PM 6 0 R /M2 8 0 R '
         '/M3 10 0 R /N 11 0 R >> /XObject << %s >> >> /Contents 4 0 R >>' % (W, H, names)).encode(),
        tinypdf.stream(b'', content.encode()),
        # 5, 6: the page's mask, white right of x 150
        group('0 g 0 0 300 300 re f 1 g 150 0 150 300 re f'), mask(5),
        # 7, 8: white in the band of y 120 to 170 (left of x 225 on the group page)
        group('0 g 0 0 300 300 re f 1 g 0 120 %d 50 re f' % (225 if name.startswith('smask-around') else 300)), mask(7),
        # 9, 10: white right of x 200
        group('0 g 0 0 300 300 re f 1 g 200 0 100 300 re f'), mask(9),
        '<< /Type /ExtGState /SMask /None >>',
    ] + forms
    here = os.path.dirname(os.path.abspath(__file__))
    tinypdf.write(os.path.join(here, '..', name), [o.encode('latin-1') if isinstance(o, str) else o for o in objs])


page('smask-form-without-group.pdf',
     'q /F0 Do Q 0.5 g 20 185 260 40 re f /PM gs /F1 Do /F2 Do 0 0 1 rg 20 15 260 40 re f',
     [form('1 0.5 0 rg 20 240 120 40 re f /M3 gs 160 240 120 40 re f'),
      form('/M2 gs 0 0.8 0 rg 20 125 260 40 re f'),
      form('/N gs 1 0 0 rg 20 70 260 40 re f')])
page('smask-around-group-form.pdf',
     '/PM gs /F0 Do /F1 Do /F2 Do',
     [form('/N gs 0 0.8 0 rg 20 230 260 50 re f', True),
      form('/M2 gs 1 0 0 rg 20 125 260 40 re f', True),
      form('0 0 1 rg 20 20 260 50 re f', b' /I true')])

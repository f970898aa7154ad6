"""Radio groups and check boxes whose state names hold a literal number sign, written #23 as the
name syntax asks. Writes into tests/data:

radio-state-number-sign-hex.pdf: a radio group "g" with the on-states No#41 and No#42 and a check
box "c" with the on-state Yes#41: "#4x" is two bytes of the name, never an escape.
radio-escaped-text-states.pdf: the same form whose states are the text "#ce#b1#ce#bb#cf#86#ce#b1",
"#ce#b2#ce#b7#cf#84#ce#b1" and "S#c3#ad", as one form writer stores non-Latin state names (the
escapes of UTF-8 αλφα, βητα and Sí kept as text).

Each appearance draws a filled square when on."""
import os

from mkpdf import radio_and_check_form


def as_text(escaped):
    """The name whose bytes are the text of Escaped: every number sign written #23."""
    return escaped.replace(b'#', b'#23')


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
radio_and_check_form(os.path.join(here, 'radio-state-number-sign-hex.pdf'), b'No#2341', b'No#2342', b'Yes#2341')
radio_and_check_form(os.path.join(here, 'radio-escaped-text-states.pdf'), as_text(b'#ce#b1#ce#bb#cf#86#ce#b1'),
                     as_text(b'#ce#b2#ce#b7#cf#84#ce#b1'), as_text(b'S#c3#ad'))

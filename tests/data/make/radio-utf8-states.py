"""radio-utf8-states.pdf: a radio group "g" whose two on-states are names written in UTF-8 (αλφα,
βητα) and a check box "c" whose on-state is "Sí" in UTF-8, as forms in other scripts name their
states. Each appearance draws a filled square when on. Writes the file into tests/data."""
import os

from mkpdf import radio_and_check_form

here = os.path.dirname(os.path.abspath(__file__))
radio_and_check_form(os.path.join(here, '..', 'radio-utf8-states.pdf'), b'#CE#B1#CE#BB#CF#86#CE#B1',
                     b'#CE#B2#CE#B7#CF#84#CE#B1', b'S#C3#AD')

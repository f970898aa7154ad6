// Name-keyed CFF programs made of some glyphs of a CID-keyed face. Simple fonts reach their glyphs
// through names (code -> encoding name -> charset), and a CID-keyed program has no names, so readers
// find nothing in it; the glyphs a simple font's codes reach are written again under their names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qv {

struct TqvNamedGlyph {
    uint32_t Glyph = 0; // glyph id in the face
    std::string Name;
};

// True when face AIndex of a font file (or collection) holds a CID-keyed CFF program.
bool FaceHasCIDKeyedCFF(const Bytes& AData, int AIndex);

// True when a bare CFF program's first font is CID-keyed.
bool IsCIDKeyedCFF(const Bytes& ACFF);

// A bare name-keyed CFF font named AFontName holding .notdef and each glyph of AGlyphs under its
// name (the first glyph of a name wins; a glyph under two names is written twice). Outlines, widths
// and the font matrix are the face's; hints are those of the font dictionary most glyphs use.
// Empty when the face has no CFF program or it cannot be read.
Bytes NameKeyedCFF(const Bytes& AData, int AIndex, const std::string& AFontName,
                   const std::vector<TqvNamedGlyph>& AGlyphs);

} // namespace qv

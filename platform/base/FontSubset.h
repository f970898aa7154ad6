// Standalone faces for embedding, over hb-subset: one face of a font file (a collection's face
// on its own), with all its glyphs or only some, at their original glyph ids.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace qv {

// The face AIndex of AData (a font file or collection) as a standalone font: every glyph when
// AGlyphs is null, else the glyphs listed (and glyph 0), each keeping its id unless ARetainIds is
// false (then they are numbered from 0 in the order of their old ids, and a CID-keyed CFF keeps
// each glyph's CID in its charset); layout tables are dropped from subsets, the outlines and
// metrics kept. Empty on failure.
std::vector<uint8_t> SubsetFace(const std::vector<uint8_t>& AData, int AIndex, const std::vector<uint32_t>* AGlyphs,
                                bool ARetainIds = true);

// The bare CFF program of a subset of face AIndex holding AGlyphs (and glyph 0), renumbered and
// without subroutines, so that each charstring stands alone; AOldToNew receives the new index of
// every kept glyph. Empty when the face has no CFF outlines or the subset fails.
std::vector<uint8_t> SubsetCFFProgram(const std::vector<uint8_t>& AData, int AIndex,
                                      const std::vector<uint32_t>& AGlyphs,
                                      std::map<uint32_t, uint32_t>& AOldToNew);

// True when the face has CFF outlines (a 'CFF ' table) rather than TrueType ones.
bool FaceHasCFF(const std::vector<uint8_t>& AData, int AIndex);

// The bytes of one table of the face (empty when it has none).
std::vector<uint8_t> FaceTable(const std::vector<uint8_t>& AData, int AIndex, const char ATag[4]);

} // namespace qv

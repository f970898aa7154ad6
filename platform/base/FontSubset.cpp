#include "platform/base/FontSubset.h"

#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace qv {

namespace {

struct BlobDel { void operator()(hb_blob_t* B) const { hb_blob_destroy(B); } };
struct FaceDel { void operator()(hb_face_t* F) const { hb_face_destroy(F); } };
struct InputDel { void operator()(hb_subset_input_t* I) const { hb_subset_input_destroy(I); } };
struct PlanDel { void operator()(hb_subset_plan_t* P) const { hb_subset_plan_destroy(P); } };
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDel>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDel>;

FacePtr FaceOf(const std::vector<uint8_t>& AData, int AIndex)
{
    if (AData.empty() || AIndex < 0 || AData.size() > 0x7FFFFFFF)
        return nullptr;
    BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(AData.data()), static_cast<unsigned>(AData.size()),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (AIndex > 0 && static_cast<unsigned>(AIndex) >= hb_face_count(blob.get()))
        return nullptr;
    FacePtr face(hb_face_create(blob.get(), static_cast<unsigned>(AIndex)));
    if (!face || hb_face_get_glyph_count(face.get()) == 0)
        return nullptr;
    return face;
}

std::vector<uint8_t> BlobBytes(hb_blob_t* B)
{
    unsigned len = 0;
    const char* data = B ? hb_blob_get_data(B, &len) : nullptr;
    return data ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>();
}

} // namespace

std::vector<uint8_t> SubsetFace(const std::vector<uint8_t>& AData, int AIndex, const std::vector<uint32_t>* AGlyphs,
                                bool ARetainIds)
{
    FacePtr face = FaceOf(AData, AIndex);
    if (!face)
        return {};
    std::unique_ptr<hb_subset_input_t, InputDel> input(hb_subset_input_create_or_fail());
    if (!input)
        return {};
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    const unsigned count = hb_face_get_glyph_count(face.get());
    if (AGlyphs) {
        for (uint32_t g : *AGlyphs)
            if (g < count)
                hb_set_add(glyphs, g);
        // No characters: the glyphs are chosen by id alone (codes are glyph ids).
        hb_set_clear(hb_subset_input_unicode_set(input.get()));
    } else {
        // The whole face keeps its character map, through which simple fonts find glyphs.
        hb_set_add_range(glyphs, 0, count - 1);
        hb_face_collect_unicodes(face.get(), hb_subset_input_unicode_set(input.get()));
    }
    // Hinting stays: the embedded program is drawn at small sizes by readers that use it.
    unsigned flags = HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_GLYPH_NAMES;
    if (ARetainIds || !AGlyphs)
        flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input.get(), flags);
    if (AGlyphs) {
        // Layout tables would pull further glyphs in; a subset shows glyphs by id only.
        hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "morx", "kerx", "JSTF", "BASE", "MATH"})
            hb_set_add(drop, hb_tag_from_string(tag, 4));
    }
    FacePtr out(hb_subset_or_fail(face.get(), input.get()));
    if (!out)
        return {};
    BlobPtr blob(hb_face_reference_blob(out.get()));
    return BlobBytes(blob.get());
}

std::vector<uint8_t> SubsetCFFProgram(const std::vector<uint8_t>& AData, int AIndex,
                                      const std::vector<uint32_t>& AGlyphs,
                                      std::map<uint32_t, uint32_t>& AOldToNew)
{
    AOldToNew.clear();
    FacePtr face = FaceOf(AData, AIndex);
    if (!face)
        return {};
    std::unique_ptr<hb_subset_input_t, InputDel> input(hb_subset_input_create_or_fail());
    if (!input)
        return {};
    const unsigned count = hb_face_get_glyph_count(face.get());
    hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
    for (uint32_t g : AGlyphs)
        if (g < count)
            hb_set_add(glyphs, g);
    hb_set_clear(hb_subset_input_unicode_set(input.get()));
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "morx", "kerx", "JSTF", "BASE", "MATH"})
        hb_set_add(drop, hb_tag_from_string(tag, 4));
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_DESUBROUTINIZE | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    std::unique_ptr<hb_subset_plan_t, PlanDel> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
    if (!plan)
        return {};
    FacePtr out(hb_subset_plan_execute_or_fail(plan.get()));
    if (!out)
        return {};
    // The plan's map, not the order of the request: the subset may pull in further glyphs.
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    for (uint32_t g : AGlyphs) {
        const hb_codepoint_t n = hb_map_get(map, g);
        if (n != HB_MAP_VALUE_INVALID)
            AOldToNew[g] = n;
    }
    BlobPtr t(hb_face_reference_table(out.get(), HB_TAG('C', 'F', 'F', ' ')));
    return BlobBytes(t.get());
}

bool FaceHasCFF(const std::vector<uint8_t>& AData, int AIndex)
{
    FacePtr face = FaceOf(AData, AIndex);
    if (!face)
        return false;
    BlobPtr t(hb_face_reference_table(face.get(), HB_TAG('C', 'F', 'F', ' ')));
    return hb_blob_get_length(t.get()) > 0;
}

std::vector<uint8_t> FaceTable(const std::vector<uint8_t>& AData, int AIndex, const char ATag[4])
{
    FacePtr face = FaceOf(AData, AIndex);
    if (!face)
        return {};
    BlobPtr t(hb_face_reference_table(face.get(), hb_tag_from_string(ATag, 4)));
    return BlobBytes(t.get());
}

} // namespace qv

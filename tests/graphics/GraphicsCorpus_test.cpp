// The graphics model on every corpus file, read through the document core: each function,
// colour space, shading, pattern and image colour map the files hold is built and used, and
// what it gives must be finite and inside its range.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "support/BaseDocFacade.h"
#include "support/TestSupport.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"
#include "graphics/PDImageColorMap.h"
#include "graphics/PDPattern.h"
#include "graphics/PDPostScriptFunction.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TStats {
    std::map<int, int> FunctionsBuilt;   // by /FunctionType
    std::vector<std::string> Refused;
    int Spaces = 0;
    std::map<int, int> SpacesByMode;
    int Shadings = 0;
    int Patterns = 0;
    int ImageMaps = 0;
    int ImageMapsNotOk = 0;
    int Evaluations = 0;
};

TqvPDDictionary* DictOf(TqvPDBaseObject* Obj)
{
    if (!Obj)
        return nullptr;
    if (Obj->IsStream())
        return static_cast<TqvPDStream*>(Obj)->Dict();
    return Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

void CheckFunction(TqvPDFunction& F, TStats& Stats, const std::string& Where)
{
    const int m = F.GetInputSize(), n = F.GetOutputSize();
    ASSERT_GE(m, 1) << Where;
    ASSERT_LE(n, kMaxFunctionArgs) << Where;
    for (int step = 0; step <= 8; ++step) {
        TqvDoubleArray in{}, out{};
        for (int i = 0; i < m && i < kMaxFunctionArgs; ++i) {
            const double lo = F.GetDomainMin(i), hi = F.GetDomainMax(i);
            // Walk the diagonal of the domain, each input shifted so they differ.
            const double t = std::fmod(step / 8.0 + i * 0.37, 1.0000001);
            in[i] = lo + (hi - lo) * t;
        }
        if (F.GetType() == ftPostScript)
            EXPECT_TRUE(static_cast<TqvPDPostScriptFunction&>(F).Evaluate(in, out)) << Where << " program failed";
        else
            F.Transform(in, out);
        ++Stats.Evaluations;
        for (int j = 0; j < n; ++j) {
            EXPECT_FALSE(std::isnan(out[j])) << Where << " output " << j;
            if (F.HasRange()) {
                EXPECT_GE(out[j], F.GetRangeMin(j)) << Where << " output " << j;
                EXPECT_LE(out[j], F.GetRangeMax(j)) << Where << " output " << j;
            }
        }
    }
}

void CheckSpace(TqvPDBaseObject* Obj, TStats& Stats, const std::string& Where)
{
    auto space = TqvPDColorSpace::MakeColorSpace(Obj, "CS");
    if (!space)
        return;
    ++Stats.Spaces;
    ++Stats.SpacesByMode[space->GetMode()];
    const int n = space->GetNoOfComps();
    ASSERT_GE(n, 0) << Where;
    ASSERT_LE(n, kMaxColorComps) << Where;
    TqvColor colors[3];
    space->GetDefaultColor(colors[0]);
    for (int i = 0; i < n; ++i) {
        colors[1].Comps[i] = 0x10000;
        colors[2].Comps[i] = (i * 0x5555) & 0xFFFF;
    }
    for (const TqvColor& c : colors) {
        TqvRGB rgb;
        space->GetRGB(c, rgb);
        for (int64_t v : {rgb.R, rgb.G, rgb.B}) {
            EXPECT_GE(v, 0) << Where;
            EXPECT_LE(v, 0x10000) << Where;
        }
        TqvCMYK cmyk;
        space->GetCMYK(c, cmyk);
        int64_t gray = 0;
        space->GetGray(c, gray);
    }
    auto copy = space->Copy();
    EXPECT_EQ(copy->GetMode(), space->GetMode()) << Where;
}

void CheckImage(TqvPDDictionary* Dict, TStats& Stats, const std::string& Where)
{
    TqvPDBaseObject* bits = Dict->LookUp("BitsPerComponent");
    TqvPDBaseObject* csObj = Dict->LookUp("ColorSpace");
    if (!bits || !bits->IsInteger() || !csObj)
        return;
    auto space = TqvPDColorSpace::MakeColorSpace(csObj, "");
    if (!space)
        return;
    TqvPDImageColorMap map(static_cast<int>(static_cast<TqvPDInteger*>(bits)->GetValue()), Dict->LookUp("Decode"),
                           space.get());
    ++Stats.ImageMaps;
    if (!map.IsOk()) {
        ++Stats.ImageMapsNotOk;
        ADD_FAILURE() << Where << ": its /Decode does not fit its colour space";
        return;
    }
    Bytes pixel(kMaxColorComps, 0);
    for (int v : {0, 1, 127, 255}) {
        std::fill(pixel.begin(), pixel.end(), static_cast<uint8_t>(v));
        TqvRGB rgb;
        map.GetRGB(pixel, 0, rgb);
        for (int64_t c : {rgb.R, rgb.G, rgb.B}) {
            EXPECT_GE(c, 0) << Where;
            EXPECT_LE(c, 0x10000) << Where;
        }
    }
}

void Walk(TqvPDBaseDoc& Doc, TBaseDocFacade& Facade, TStats& Stats, const std::string& File)
{
    for (uint32_t number : Doc.GetXRef()->GetObjectNumbers()) {
        TqvPDBaseObject* obj = Doc.GetObject(number);
        TqvPDDictionary* dict = DictOf(obj);
        if (!dict)
            continue;
        const std::string where = File + " object " + std::to_string(number);
        if (TqvPDBaseObject* type = dict->LookUp("FunctionType"); type && type->IsInteger()) {
            const int t = static_cast<int>(static_cast<TqvPDInteger*>(type)->GetValue());
            auto f = TqvPDFunction::MakeFunction(obj);
            if (f) {
                ++Stats.FunctionsBuilt[t];
                CheckFunction(*f, Stats, where);
            } else {
                Stats.Refused.push_back(where);
            }
        }
        if (obj->IsDict() && dict->LookUp("ShadingType")) {
            auto shading = TqvPDPattern::MakeShaddingPattern(&Facade, nullptr, u"Sh", obj);
            if (shading) {
                ++Stats.Shadings;
                auto* s = static_cast<TqvPDShadingPattern*>(shading.get());
                if (TqvPDFunction* f = s->GetFunction())
                    CheckFunction(*f, Stats, where + " shading function");
                s->GetCoords();
                s->GetDomain();
                s->GetExtend();
            }
        }
        if (dict->LookUp("PatternType")) {
            auto pattern = TqvPDPattern::MakePattern(&Facade, nullptr, u"P", obj);
            if (pattern) {
                ++Stats.Patterns;
                pattern->GetMatrix();
                pattern->GetResources();
            }
        }
        if (TqvPDBaseObject* cs = dict->LookUp("ColorSpace")) {
            if (cs->IsDict()) {
                auto* named = static_cast<TqvPDDictionary*>(cs);
                for (int i = 0; i < named->GetLength(); ++i)
                    CheckSpace(named->GetValue(i), Stats, where + " /" + named->GetKey(i));
            } else {
                CheckSpace(cs, Stats, where);
            }
        }
        if (TqvPDBaseObject* subtype = dict->LookUp("Subtype"); subtype && subtype->IsName("Image"))
            CheckImage(dict, Stats, where);
    }
}

} // namespace

TEST(GraphicsCorpus, FunctionsSpacesAndPatterns)
{
    QV_REQUIRE_CORPUS();
    TStats stats;
    int files = 0;
    for (const ManifestRow& row : ReadManifest()) {
        TqvPDBaseDoc doc;
        try {
            doc.LoadDocument(CorpusFile(row.file), row.password);
        } catch (const std::exception&) {
            continue;
        }
        if (!doc.GetXRef())
            continue;
        ++files;
        TBaseDocFacade facade(doc);
        Walk(doc, facade, stats, row.file);
    }
    std::printf("files %d: functions of types 0, 2, 3, 4: %d, %d, %d, %d; spaces %d, shadings %d, patterns %d, "
                "image maps %d, evaluations %d\n",
                files, stats.FunctionsBuilt[0], stats.FunctionsBuilt[2], stats.FunctionsBuilt[3], stats.FunctionsBuilt[4],
                stats.Spaces, stats.Shadings, stats.Patterns, stats.ImageMaps, stats.Evaluations);
    // Every function the files hold is well formed and builds.
    for (const std::string& where : stats.Refused)
        ADD_FAILURE() << where << ": function refused";
    EXPECT_GT(files, 250);
    for (int type : {0, 2, 3, 4})
        EXPECT_GT(stats.FunctionsBuilt[type], 0) << type;
    for (TqvColorSpaceMode mode : {csDeviceGray, csDeviceRGB, csICCBased, csIndexed, csSeparation, csDeviceN, csLab})
        EXPECT_GT(stats.SpacesByMode[mode], 0) << mode;
    EXPECT_GT(stats.Shadings, 100);
    EXPECT_GT(stats.ImageMaps, 100);
}

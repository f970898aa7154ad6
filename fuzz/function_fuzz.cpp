// Builds PDF functions from the input and evaluates them. The first byte picks the kind:
// 0 a calculator (type 4) program, the rest of the input being its text; 1 a sampled (type 0)
// function whose shape comes from a few header bytes and whose samples are the rest; 2 a list
// of objects in PDF syntax numbered from 1 (references between them allowed), the first of
// which is built with the function factory (stitching, exponential, nesting, self-reference).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDParser.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"
#include "graphics/PDPostScriptFunction.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

struct TInput {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

void Exercise(TqvPDFunction& F, TInput& In)
{
    const double probes[] = {0, 1, 0.5, -1, 2, 0.25, 1e300, -1e300};
    for (int round = 0; round < 6; ++round) {
        TqvDoubleArray in{}, out{};
        for (int i = 0; i < F.GetInputSize() && i < kMaxFunctionArgs; ++i) {
            const uint8_t b = In.Byte();
            in[i] = b < 200 ? b / 199.0 : probes[b % 8];
        }
        F.Transform(in, out);
        // Outputs feed colour components: they must convert without fault.
        for (int j = 0; j < F.GetOutputSize(); ++j)
            (void)DoubleToColorComp(out[j]);
    }
    if (auto copy = F.Copy()) {
        TqvDoubleArray in{}, out{};
        copy->Transform(in, out);
    }
}

TqvArrayOfDouble Pairs(int Count, TInput& In)
{
    TqvArrayOfDouble v;
    for (int i = 0; i < Count; ++i) {
        const double lo = (static_cast<int8_t>(In.Byte())) / 64.0;
        v.push_back(lo);
        v.push_back(lo + In.Byte() / 64.0);
    }
    return v;
}

std::unique_ptr<TqvPDArray> NumberArray(const TqvArrayOfDouble& Values)
{
    auto a = std::make_unique<TqvPDArray>(nullptr);
    for (double v : Values)
        a->Add(std::make_unique<TqvPDReal>(v));
    return a;
}

void Calculator(TInput& In)
{
    const int m = 1 + In.Byte() % 4, n = 1 + In.Byte() % 4;
    TqvArrayOfDouble domain = Pairs(m, In), range = Pairs(n, In);
    TqvPDPostScriptFunction f(AnsiString(reinterpret_cast<const char*>(In.p), In.n), domain, range);
    if (f.IsOk()) {
        TInput probes{In.p, In.n};
        Exercise(f, probes);
    }
}

void Sampled(TInput& In)
{
    static const int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 0, 33, 7};
    const int m = 1 + In.Byte() % 4, n = 1 + In.Byte() % 4;
    const int bits = kBits[In.Byte() % std::size(kBits)];
    auto dict = std::make_unique<TqvPDDictionary>(nullptr);
    dict->Add("FunctionType", std::make_unique<TqvPDInteger>(0));
    dict->Add("Domain", NumberArray(Pairs(m, In)));
    dict->Add("Range", NumberArray(Pairs(n, In)));
    auto size = std::make_unique<TqvPDArray>(nullptr);
    for (int i = 0; i < m; ++i) {
        // Mostly small grids, sometimes far too large ones.
        const uint8_t b = In.Byte();
        size->Add(std::make_unique<TqvPDInteger>(b < 250 ? 1 + b % 6 : (int64_t(1) << (b - 220))));
    }
    dict->Add("Size", std::move(size));
    dict->Add("BitsPerSample", std::make_unique<TqvPDInteger>(bits));
    const uint8_t flags = In.Byte();
    if (flags & 1)
        dict->Add("Encode", NumberArray(Pairs(m + (flags >> 4 & 1), In)));
    if (flags & 2)
        dict->Add("Decode", NumberArray(Pairs(n, In)));
    auto* store = new TMemoryStream(Bytes(In.p, In.p + In.n));
    auto* data = new TqvMemoryStream(store, 0, In.n, true, true);
    TqvPDStream stream(data, std::move(dict));
    if (auto f = TqvPDFunction::MakeFunction(&stream)) {
        TInput probes{In.p, In.n};
        Exercise(*f, probes);
    }
}

void Objects(TInput& In)
{
    qvtest::TMemoryPagesDoc doc;
    doc.ParseObjects(In.p, In.n, 64);
    TqvPDBaseObject* first = doc.GetObject(1);
    if (!first)
        return;
    if (auto f = TqvPDFunction::MakeFunction(first)) {
        TInput probes{In.p, In.n};
        Exercise(*f, probes);
    }
    // The same objects as colour spaces, whose tint transforms are functions.
    if (auto space = TqvPDColorSpace::MakeColorSpace(first, "")) {
        TqvColor c;
        for (int i = 0; i < kMaxColorComps; ++i)
            c.Comps[i] = 0x8000 * (i % 3);
        TqvRGB rgb;
        space->GetRGB(c, rgb);
        TqvCMYK cmyk;
        space->GetCMYK(c, cmyk);
        int64_t gray;
        space->GetGray(c, gray);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > (1u << 16))
        return 0;
    TInput in{Data, Size};
    switch (in.Byte() % 3) {
    case 0: Calculator(in); break;
    case 1: Sampled(in); break;
    default: Objects(in); break;
    }
    return 0;
}

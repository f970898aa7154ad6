// JPEG decoding checked against libjpeg's djpeg (and ImageMagick for CMYK) on images made by
// cjpeg, jpegtran and ImageMagick, on every DCT stream of the corpus, and on hand-built streams
// for the header checks, restart markers and damaged data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "core/MemoryStream.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "core/StreamExceptions.h"
#include "filters/DCTStream.h"
#include "support/FilterSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

struct Image {
    int Width = 0, Height = 0, Comps = 0;
    bool Transformed = false; // the colour transform ran
    Bytes Samples;
};

// Decodes JPEG bytes through the filter stream; block reads or byte by byte; at 1/2^Shift of
// the frame's size.
Image Decode(const Bytes& Jpeg, int ColorTransform = -1, bool ByteByByte = false, int Shift = 0)
{
    auto* mem = new TMemoryStream(Jpeg);
    TqvDCTStream s(new TqvMemoryStream(mem, 0, Jpeg.size(), true, true), true, ColorTransform);
    s.Decoder()->SetScale(Shift);
    s.Reset();
    Image img;
    if (ByteByByte) {
        for (int c = s.GetChar(); c >= 0; c = s.GetChar())
            img.Samples.push_back(static_cast<uint8_t>(c));
    } else {
        Bytes chunk;
        for (uint64_t n; (n = s.Read(chunk, 4096)) > 0;)
            img.Samples.insert(img.Samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    img.Width = s.Decoder()->GetOutputWidth();
    img.Height = s.Decoder()->GetOutputHeight();
    img.Comps = s.Decoder()->GetNumComps();
    img.Transformed = img.Comps >= 3 && s.Decoder()->GetColorTransform() != 0;
    return img;
}

size_t FullSize(const Image& I)
{
    return size_t(I.Width) * I.Height * I.Comps;
}

// PGM/PPM (P5/P6) written by djpeg.
bool ReadPnm(const std::string& Path, Image& Out)
{
    Bytes d = qvtest::ReadFileBytes(Path);
    size_t i = 0;
    auto token = [&]() -> std::string {
        while (i < d.size() && (std::isspace(d[i]) || d[i] == '#')) {
            if (d[i] == '#')
                while (i < d.size() && d[i] != '\n')
                    ++i;
            else
                ++i;
        }
        std::string t;
        while (i < d.size() && !std::isspace(d[i]))
            t += static_cast<char>(d[i++]);
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return false;
    Out.Comps = magic == "P5" ? 1 : 3;
    Out.Width = std::atoi(token().c_str());
    Out.Height = std::atoi(token().c_str());
    token();
    ++i;
    if (d.size() < i + FullSize(Out))
        return false;
    Out.Samples.assign(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(i + FullSize(Out)));
    return true;
}

struct Diff {
    int Max = 0;
    double Mean = 0;
    double Over2 = 0; // share of samples more than 2 apart
};

Diff Compare(const Bytes& A, const Bytes& B)
{
    Diff d;
    size_t over = 0;
    double sum = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
        int e = std::abs(int(A[i]) - int(B[i]));
        d.Max = std::max(d.Max, e);
        sum += e;
        over += e > 2;
    }
    if (!A.empty()) {
        d.Mean = sum / double(A.size());
        d.Over2 = double(over) / double(A.size());
    }
    return d;
}

// Our fixed-point transform and libjpeg's differ by at most one level per plane; the colour
// transform adds the luma difference to 1.4 times a chroma difference, so a transformed sample
// can be 3 apart, rarely.
void ExpectClose(const Image& Ours, const Image& Ref, bool Transformed, const std::string& What)
{
    ASSERT_EQ(Ours.Width, Ref.Width) << What;
    ASSERT_EQ(Ours.Height, Ref.Height) << What;
    ASSERT_EQ(Ours.Samples.size(), Ref.Samples.size()) << What;
    Diff d = Compare(Ours.Samples, Ref.Samples);
    EXPECT_LT(d.Mean, 0.5) << What;
    if (Transformed) {
        EXPECT_LE(d.Max, 3) << What;
        EXPECT_LT(d.Over2, 0.01) << What;
    } else {
        EXPECT_LE(d.Max, 2) << What;
    }
}

std::string Quote(const std::string& S)
{
    return "'" + S + "'";
}

// ---------------------------------------------------------------------------------------------
// Images made by the libjpeg tools and ImageMagick, once per run.

struct Fixtures {
    bool Ok = false;
    std::string Dir;
};

const Fixtures& Made()
{
    static Fixtures f = [] {
        Fixtures r;
        if (!qvtest::HaveTool("cjpeg") || !qvtest::HaveTool("djpeg") || !qvtest::HaveTool("jpegtran") ||
            !qvtest::HaveTool("convert"))
            return r;
        r.Dir = qvtest::MakeTempDir();
        std::string script = R"(set -e
cd )" + Quote(r.Dir) + R"(
convert rose: -resize 300% src.ppm
convert rose: -resize 17x9! tiny.ppm
printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n' > separate.scans
printf '0: 0 63 0 0;\n1 2: 0 63 0 0;\n' > partial.scans
cj() { out=$1; shift; cjpeg "$@" > "$out"; }
cj s444.jpg -sample 1x1 src.ppm
cj s422.jpg -sample 2x1 src.ppm
cj s420.jpg -sample 2x2 src.ppm
cj s440.jpg -sample 1x2 src.ppm
cj mixed.jpg -sample 2x1,1x2,1x1 src.ppm
cj s32.jpg -sample 3x2 src.ppm
cj grey.jpg -grayscale src.ppm
cj prog420.jpg -progressive -sample 2x2 src.ppm
cj proggrey.jpg -progressive -grayscale -optimize src.ppm
cj progrestart.jpg -progressive -restart 1B src.ppm
cj restart1.jpg -restart 1B -sample 2x1 src.ppm
cj restart2.jpg -restart 2 src.ppm
cj optimize.jpg -optimize -sample 2x1 src.ppm
cj coarse.jpg -quality 3 src.ppm
cj fine.jpg -quality 100 -sample 1x1 src.ppm
cj tiny.jpg -sample 2x2 tiny.ppm
cj tinyprog.jpg -progressive tiny.ppm
cj rgb.jpg -rgb src.ppm
jpegtran -progressive s420.jpg > twin_prog.jpg
jpegtran -scans separate.scans s420.jpg > twin_separate.jpg
jpegtran -scans partial.scans s420.jpg > twin_partial.jpg
jpegtran -progressive -restart 1B grey.jpg > twin_proggrey.jpg
for f in *.jpg; do djpeg -dct int -nosmooth "$f" > "$f.pnm"; done
djpeg -dct int -nosmooth -grayscale s420.jpg > s420.luma.pgm
convert src.ppm -colorspace CMYK ycck.jpg
)";
        if (qvtest::RunCommand(script) != 0)
            return r;
        r.Ok = true;
        return r;
    }();
    return f;
}

#define REQUIRE_FIXTURES()                                                                             \
    do {                                                                                               \
        ASSERT_TRUE(qvtest::RequireTools({"cjpeg", "djpeg", "jpegtran", "convert"}));                 \
        ASSERT_TRUE(Made().Ok) << "the JPEG fixtures could not be made";                               \
    } while (0)

Bytes Fixture(const std::string& Name)
{
    return qvtest::ReadFileBytes(Made().Dir + "/" + Name);
}

Image DjpegOf(const std::string& Name)
{
    Image img;
    EXPECT_TRUE(ReadPnm(Made().Dir + "/" + Name + ".pnm", img)) << Name;
    return img;
}

// Raw CMYK planes of a JPEG as ImageMagick decodes it through libjpeg; ImageMagick inverts the
// Adobe-style CMYK samples, so they are inverted back to the stored sense here.
Bytes CmykOracle(const std::string& Path)
{
    std::string raw = Path + ".cmyk";
    std::string cmd = "convert -define jpeg:dct-method=islow -define jpeg:fancy-upsampling=false " + Quote(Path) +
                      " " + Quote(raw);
    if (qvtest::RunCommand(cmd) != 0)
        return {};
    Bytes b = qvtest::ReadFileBytes(raw);
    for (auto& v : b)
        v = static_cast<uint8_t>(255 - v);
    return b;
}

// Position of a marker segment (its FF) or npos.
size_t FindSegment(const Bytes& J, int Marker)
{
    for (size_t i = 2; i + 3 < J.size();) {
        if (J[i] != 0xFF)
            return std::string::npos;
        if (J[i + 1] == Marker)
            return i;
        if (J[i + 1] == 0xDA)
            return std::string::npos;
        i += 2 + (size_t(J[i + 2]) << 8 | J[i + 3]);
    }
    return std::string::npos;
}

Bytes WithoutSegment(Bytes J, int Marker)
{
    size_t at = FindSegment(J, Marker);
    if (at != std::string::npos)
        J.erase(J.begin() + static_cast<std::ptrdiff_t>(at),
                J.begin() + static_cast<std::ptrdiff_t>(at + 2 + (size_t(J[at + 2]) << 8 | J[at + 3])));
    return J;
}

Bytes WithSegmentAfterSOI(Bytes J, int Marker, const Bytes& Payload)
{
    Bytes seg = {0xFF, uint8_t(Marker), uint8_t((Payload.size() + 2) >> 8), uint8_t(Payload.size() + 2)};
    seg.insert(seg.end(), Payload.begin(), Payload.end());
    J.insert(J.begin() + 2, seg.begin(), seg.end());
    return J;
}

Bytes AdobePayload(int Transform)
{
    return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, uint8_t(Transform)};
}

// ---------------------------------------------------------------------------------------------
// Hand-built streams: greyscale or few-component images of DC-only blocks. With every quantiser
// 8, a block whose DC predictor is p (|p| <= 3) decodes to samples of 128 + p.

class BitWriter {
public:
    void Put(int Value, int Count)
    {
        for (int i = Count - 1; i >= 0; --i) {
            FAcc = (FAcc << 1) | ((Value >> i) & 1);
            if (++FBits == 8)
                Flush();
        }
    }
    // Pads with 1 bits and returns the stuffed bytes.
    Bytes Finish()
    {
        while (FBits != 0)
            Put(1, 1);
        Bytes out;
        out.swap(FOut);
        return out;
    }

private:
    void Flush()
    {
        FOut.push_back(uint8_t(FAcc));
        if (uint8_t(FAcc) == 0xFF)
            FOut.push_back(0);
        FAcc = 0;
        FBits = 0;
    }
    Bytes FOut;
    int FAcc = 0, FBits = 0;
};

struct Comp {
    int Id, H, V, Q;
};

struct JpegBuilder {
    Bytes B = {0xFF, 0xD8};

    JpegBuilder& Segment(int Marker, const Bytes& Payload)
    {
        B.insert(B.end(), {0xFF, uint8_t(Marker), uint8_t((Payload.size() + 2) >> 8), uint8_t(Payload.size() + 2)});
        B.insert(B.end(), Payload.begin(), Payload.end());
        return *this;
    }
    JpegBuilder& Quant(int Id = 0)
    {
        Bytes p = {uint8_t(Id)};
        p.insert(p.end(), 64, 8);
        return Segment(0xDB, p);
    }
    JpegBuilder& Frame(int Marker, int W, int H, const std::vector<Comp>& Comps)
    {
        Bytes p = {8, uint8_t(H >> 8), uint8_t(H), uint8_t(W >> 8), uint8_t(W), uint8_t(Comps.size())};
        for (const Comp& c : Comps)
            p.insert(p.end(), {uint8_t(c.Id), uint8_t(c.H << 4 | c.V), uint8_t(c.Q)});
        return Segment(Marker, p);
    }
    // DC table 0: categories 0 to 3 with codes 00 to 11. AC table 0: end of block 0, then
    // run 0 size 1 as 10.
    JpegBuilder& Tables()
    {
        Bytes dc = {0x00, 0, 4};
        dc.insert(dc.end(), 14, 0);
        dc.insert(dc.end(), {0, 1, 2, 3});
        Bytes ac = {0x10, 1, 1};
        ac.insert(ac.end(), 14, 0);
        ac.insert(ac.end(), {0x00, 0x01});
        return Segment(0xC4, dc).Segment(0xC4, ac);
    }
    JpegBuilder& Scan(const std::vector<int>& Ids, int Ss = 0, int Se = 63, int Ah = 0, int Al = 0, int Tables = 0)
    {
        Bytes p = {uint8_t(Ids.size())};
        for (int id : Ids)
            p.insert(p.end(), {uint8_t(id), uint8_t(Tables)});
        p.insert(p.end(), {uint8_t(Ss), uint8_t(Se), uint8_t(Ah << 4 | Al)});
        return Segment(0xDA, p);
    }
    JpegBuilder& Data(const Bytes& D)
    {
        B.insert(B.end(), D.begin(), D.end());
        return *this;
    }
    JpegBuilder& Marker(int M)
    {
        B.insert(B.end(), {0xFF, uint8_t(M)});
        return *this;
    }
    Bytes End()
    {
        Marker(0xD9);
        return B;
    }
};

// One DC difference (|d| <= 7), optionally followed by an end of block.
void PutDC(BitWriter& W, int D, bool Eob = true)
{
    int a = std::abs(D);
    int cat = a == 0 ? 0 : (a == 1 ? 1 : (a < 4 ? 2 : 3));
    W.Put(cat, 2);
    if (cat)
        W.Put(D > 0 ? D : D + (1 << cat) - 1, cat);
    if (Eob)
        W.Put(0, 1);
}

// A greyscale baseline image of W x H whose blocks, in raster order, have these DC predictors.
Bytes GreyImage(int W, int H, const std::vector<int>& Preds)
{
    BitWriter w;
    int prev = 0;
    for (int p : Preds) {
        PutDC(w, p - prev);
        prev = p;
    }
    return JpegBuilder().Quant().Frame(0xC0, W, H, {{1, 1, 1, 0}}).Tables().Scan({1}).Data(w.Finish()).End();
}

Bytes Filled(const std::vector<int>& BlockValues, int W, int H)
{
    Bytes out(size_t(W) * H);
    int bw = (W + 7) / 8;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out[size_t(y) * W + x] = uint8_t(128 + BlockValues[size_t(y / 8) * bw + x / 8]);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST(DCTDecode, MatchesDjpegAcrossEncoderSettings)
{
    REQUIRE_FIXTURES();
    struct Case {
        const char* File;
        bool Transformed;
    };
    const Case cases[] = {
        {"s444.jpg", true},       {"s422.jpg", true},     {"s420.jpg", true},        {"s440.jpg", true},
        {"mixed.jpg", true},      {"s32.jpg", true},      {"grey.jpg", false},       {"prog420.jpg", true},
        {"proggrey.jpg", false},  {"progrestart.jpg", true}, {"restart1.jpg", true}, {"restart2.jpg", true},
        {"optimize.jpg", true},   {"coarse.jpg", true},   {"fine.jpg", true},        {"tiny.jpg", true},
        {"tinyprog.jpg", true},   {"rgb.jpg", false},     {"twin_separate.jpg", true},
    };
    for (const Case& c : cases) {
        Image ours = Decode(Fixture(c.File));
        ExpectClose(ours, DjpegOf(c.File), c.Transformed, c.File);
    }
    // byte-by-byte reading gives what block reads give
    Bytes j = Fixture("s420.jpg");
    EXPECT_EQ(Decode(j, -1, true).Samples, Decode(j).Samples);
}

// The same coefficients reach the decoder through one interleaved scan, a progressive sequence or
// one scan per component, so the samples must be identical.
TEST(DCTDecode, ProgressiveAndSeparateScanTwinsDecodeAlike)
{
    REQUIRE_FIXTURES();
    Image base = Decode(Fixture("s420.jpg"));
    ASSERT_EQ(base.Samples.size(), FullSize(base));
    for (const char* twin : {"twin_prog.jpg", "twin_separate.jpg", "twin_partial.jpg"}) {
        Image t = Decode(Fixture(twin));
        EXPECT_EQ(t.Samples, base.Samples) << twin;
    }
    EXPECT_EQ(Decode(Fixture("twin_proggrey.jpg")).Samples, Decode(Fixture("grey.jpg")).Samples);
}

// Decoded at 1/2, 1/4 and 1/8 of its size (rounded up), an image gives the means of the groups
// of samples the full decoding gives, but for the rounding and clipping of each: in the common
// subsamplings, progressive and grey images, RGB and CMYK alike, and sizes that are no multiple
// of a block.
TEST(DCTDecode, ReducedScalesGiveTheMeansOfTheFullSamples)
{
    REQUIRE_FIXTURES();
    for (const char* file : {"s444.jpg", "s420.jpg", "mixed.jpg", "grey.jpg", "prog420.jpg", "twin_separate.jpg",
                             "coarse.jpg", "tiny.jpg", "rgb.jpg", "ycck.jpg"}) {
        const Bytes jpeg = Fixture(file);
        const Image full = Decode(jpeg);
        ASSERT_EQ(full.Samples.size(), FullSize(full)) << file;
        for (int shift = 1; shift <= 3; ++shift) {
            const std::string what = std::string(file) + " at 1/" + std::to_string(1 << shift);
            const Image small = Decode(jpeg, -1, false, shift);
            const int g = 1 << shift, n = full.Comps;
            ASSERT_EQ(small.Width, (full.Width + g - 1) / g) << what;
            ASSERT_EQ(small.Height, (full.Height + g - 1) / g) << what;
            ASSERT_EQ(small.Samples.size(), FullSize(small)) << what;
            // Each sample against the mean of its group's samples; groups cut by the image's edge
            // (whose blocks hold the encoder's padding beyond it) apart.
            Bytes ours[2], means[2];
            for (int y = 0; y < small.Height; ++y)
                for (int x = 0; x < small.Width; ++x)
                    for (int c = 0; c < n; ++c) {
                        int sum = 0, count = 0;
                        for (int sy = y * g; sy < std::min(full.Height, (y + 1) * g); ++sy)
                            for (int sx = x * g; sx < std::min(full.Width, (x + 1) * g); ++sx, ++count)
                                sum += full.Samples[(size_t(sy) * full.Width + sx) * n + c];
                        const int cut = count < g * g;
                        ours[cut].push_back(small.Samples[(size_t(y) * small.Width + x) * n + c]);
                        means[cut].push_back(uint8_t((sum + count / 2) / count));
                    }
            const Diff inside = Compare(ours[0], means[0]), edge = Compare(ours[1], means[1]);
            EXPECT_LT(inside.Mean, 0.6) << what;
            EXPECT_LT(inside.Over2, 0.02) << what;
            EXPECT_LE(inside.Max, 12) << what;
            EXPECT_LT(edge.Mean, 3.0) << what;
        }
    }
    // A sampling the pixels take by other than whole powers of two (3 x 2) keeps the full size.
    const Bytes odd = Fixture("s32.jpg");
    const Image full = Decode(odd), asked = Decode(odd, -1, false, 2);
    EXPECT_EQ(asked.Width, full.Width);
    EXPECT_EQ(asked.Samples, full.Samples);
}

TEST(DCTDecode, CmykAndYcckMatchLibjpegPlanes)
{
    REQUIRE_FIXTURES();
    Bytes ycck = Fixture("ycck.jpg");
    size_t adobe = FindSegment(ycck, 0xEE);
    ASSERT_NE(adobe, std::string::npos);
    ASSERT_EQ(ycck[adobe + 4 + 11], 2) << "ImageMagick wrote YCCK";
    // the same data read as plain CMYK: transform flag 0 passes the samples unchanged
    Bytes cmyk = ycck;
    cmyk[adobe + 4 + 11] = 0;
    qvtest::WriteFileBytes(Made().Dir + "/cmyk0.jpg", cmyk);

    struct Case {
        const char* File;
        bool Transformed;
    };
    for (const Case& c : {Case{"ycck.jpg", true}, Case{"cmyk0.jpg", false}}) {
        Image ours = Decode(Fixture(c.File));
        EXPECT_EQ(ours.Comps, 4);
        Image ref = ours;
        ref.Samples = CmykOracle(Made().Dir + "/" + c.File);
        ExpectClose(ours, ref, c.Transformed, c.File);
    }
}

// JPEGs wrapped by img2pdf: the image stream read from the document through the filter manager
// gives the samples of the JPEG itself (which the tests above hold against djpeg).
TEST(DCTDecode, ImagesWrappedByImg2pdfDecodeFromTheDocument)
{
    REQUIRE_FIXTURES();
    ASSERT_TRUE(qvtest::RequireTool("img2pdf"));
    for (const char* name : {"s420.jpg", "grey.jpg", "prog420.jpg", "restart1.jpg", "ycck.jpg"}) {
        std::string jpg = Made().Dir + "/" + name, pdf = jpg + ".pdf";
        ASSERT_EQ(qvtest::RunCommand("img2pdf " + Quote(jpg) + " -o " + Quote(pdf) + " 2>/dev/null"), 0) << name;
        TqvPDDocument doc;
        doc.LoadDocument(pdf);
        TqvPDBaseDoc& core = *doc.GetBaseDoc();
        int images = 0;
        for (uint32_t n : core.GetXRef()->GetObjectNumbers()) {
            TqvPDBaseObject* obj = core.GetObject(n);
            if (!obj || !obj->IsStream())
                continue;
            auto* stream = static_cast<TqvPDStream*>(obj);
            TqvPDBaseObject* filter = static_cast<TqvPDDictionary*>(stream->GetDict())->LookUp("Filter");
            if (!filter || !filter->IsName("DCTDecode"))
                continue;
            ++images;
            Bytes samples = stream->ReadAll();
            Image direct = Decode(Fixture(name));
            ASSERT_EQ(samples.size(), FullSize(direct)) << name;
            EXPECT_TRUE(samples == direct.Samples) << name;
        }
        EXPECT_EQ(images, 1) << name;
    }
}

TEST(DCTDecode, ColourTransformFollowsMarkersAndParameter)
{
    REQUIRE_FIXTURES();
    Bytes jfif = Fixture("s420.jpg");
    Bytes rgb = Fixture("rgb.jpg"); // Adobe marker with transform 0, component ids R, G, B
    Bytes grey = Fixture("grey.jpg");

    // Without markers, R G B ids mean RGB and other ids mean YCbCr.
    Bytes rgbBare = WithoutSegment(rgb, 0xEE);
    ASSERT_EQ(FindSegment(rgbBare, 0xEE), std::string::npos);
    Bytes yccBare = WithoutSegment(jfif, 0xE0);
    qvtest::WriteFileBytes(Made().Dir + "/rgbbare.jpg", rgbBare);
    qvtest::WriteFileBytes(Made().Dir + "/yccbare.jpg", yccBare);
    ASSERT_EQ(qvtest::RunCommand("cd " + Quote(Made().Dir) +
                                 " && djpeg -dct int -nosmooth rgbbare.jpg > rgbbare.jpg.pnm"
                                 " && djpeg -dct int -nosmooth yccbare.jpg > yccbare.jpg.pnm"),
              0);
    ExpectClose(Decode(rgbBare), DjpegOf("rgbbare.jpg"), false, "R G B ids");
    ExpectClose(Decode(yccBare), DjpegOf("yccbare.jpg"), true, "numbered ids");

    // An Adobe marker overrides the parameter.
    EXPECT_EQ(Decode(rgb, 1).Samples, Decode(rgb).Samples);
    // /ColorTransform 0 on a JFIF image delivers the planes: luma is what djpeg -grayscale gives.
    Image planes = Decode(jfif, 0);
    Image luma;
    ASSERT_TRUE(ReadPnm(Made().Dir + "/s420.luma.pgm", luma));
    Image ourLuma = luma;
    for (size_t i = 0; i < luma.Samples.size(); ++i)
        ourLuma.Samples[i] = planes.Samples[i * 3];
    ExpectClose(ourLuma, luma, false, "luma plane");

    // One or two components are never transformed, whatever the parameter or marker say.
    Bytes plain = Decode(grey).Samples;
    EXPECT_EQ(Decode(grey, 1).Samples, plain);
    EXPECT_EQ(Decode(WithSegmentAfterSOI(grey, 0xEE, AdobePayload(1)), -1).Samples, plain);

    BitWriter w;
    PutDC(w, 2); // component 1
    PutDC(w, -1); // component 2
    Bytes two = JpegBuilder()
                    .Segment(0xEE, AdobePayload(1))
                    .Quant()
                    .Frame(0xC0, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}})
                    .Tables()
                    .Scan({1, 2})
                    .Data(w.Finish())
                    .End();
    Image t = Decode(two, 1);
    ASSERT_EQ(t.Samples.size(), 128u);
    for (size_t i = 0; i < 128; i += 2) {
        EXPECT_EQ(t.Samples[i], 130);
        EXPECT_EQ(t.Samples[i + 1], 127);
    }
}

TEST(DCTDecode, HandBuiltImagesDecodeExactly)
{
    // 20 x 12: three blocks across, two down; the padding columns and rows are not delivered
    std::vector<int> preds = {1, -2, 3, 0, -1, 2};
    Image img = Decode(GreyImage(20, 12, preds), -1, true);
    EXPECT_EQ(img.Width, 20);
    EXPECT_EQ(img.Comps, 1);
    EXPECT_EQ(img.Samples, Filled(preds, 20, 12));

    // APP14 segments that are not Adobe's, and other application segments, are skipped
    Bytes other = WithSegmentAfterSOI(GreyImage(20, 12, preds), 0xEE, Bytes(20, 'X'));
    other = WithSegmentAfterSOI(other, 0xE5, Bytes(40, 7));
    EXPECT_EQ(Decode(other).Samples, Filled(preds, 20, 12));
}

TEST(DCTDecode, RestartMarkersCycleAndAWrongOneEndsTheData)
{
    // 8 x 80: ten MCU rows of one block each, a restart after every MCU
    auto build = [](int SkipAt) {
        JpegBuilder b;
        b.Quant().Frame(0xC0, 8, 80, {{1, 1, 1, 0}}).Tables().Segment(0xDD, {0, 1}).Scan({1});
        int marker = 0;
        for (int i = 0; i < 10; ++i) {
            if (i > 0) {
                if (i == SkipAt)
                    ++marker;
                b.Marker(0xD0 + (marker++ & 7));
            }
            BitWriter w;
            PutDC(w, (i % 3) + 1); // every interval starts from a zero predictor
            b.Data(w.Finish());
        }
        return b.End();
    };
    std::vector<int> values;
    for (int i = 0; i < 10; ++i)
        values.push_back((i % 3) + 1);
    const Bytes whole = Filled(values, 8, 80);
    EXPECT_EQ(Decode(build(-1)).Samples, whole);

    Bytes cut = Decode(build(5)).Samples;
    ASSERT_EQ(cut.size(), 5u * 64);
    EXPECT_EQ(cut, Bytes(whole.begin(), whole.begin() + 5 * 64));
}

// Each of these headers is refused and the image is empty.
TEST(DCTDecode, BadHeadersGiveAnEmptyImage)
{
    BitWriter w;
    PutDC(w, 1);
    const Bytes data = w.Finish();
    const std::vector<Comp> grey = {{1, 1, 1, 0}};
    auto sized = [&](int Marker, int W, int H, const std::vector<Comp>& C, const std::vector<int>& Ids) {
        return JpegBuilder().Quant().Frame(Marker, W, H, C).Tables().Scan(Ids).Data(data).End();
    };
    Bytes tooManyCodes = {0x00};
    tooManyCodes.insert(tooManyCodes.end(), 15, 0);
    tooManyCodes.push_back(255);
    tooManyCodes[9] = 2; // 257 codes
    tooManyCodes.insert(tooManyCodes.end(), 257, 0);
    Bytes table4 = {0x04, 1};
    table4.insert(table4.end(), 15, 0);
    table4.push_back(0);

    struct Case {
        const char* What;
        Bytes Jpeg;
    };
    const Case cases[] = {
        {"257 Huffman codes", JpegBuilder().Quant().Segment(0xC4, tooManyCodes).Frame(0xC0, 8, 8, grey).Tables()
                                  .Scan({1}).Data(data).End()},
        {"Huffman table 4", JpegBuilder().Quant().Frame(0xC0, 8, 8, grey).Tables().Segment(0xC4, table4)
                                .Scan({1}).Data(data).End()},
        {"scan uses table 4", JpegBuilder().Quant().Frame(0xC0, 8, 8, grey).Tables().Scan({1}, 0, 63, 0, 0, 0x44)
                                  .Data(data).End()},
        {"undefined Huffman table", JpegBuilder().Quant().Frame(0xC0, 8, 8, grey).Tables()
                                        .Scan({1}, 0, 63, 0, 0, 0x11).Data(data).End()},
        {"quantiser 4", JpegBuilder().Quant(4).Frame(0xC0, 8, 8, grey).Tables().Scan({1}).Data(data).End()},
        {"quantiser precision 2", JpegBuilder().Segment(0xDB, Bytes(65, 0x20)).Frame(0xC0, 8, 8, grey).Tables()
                                      .Scan({1}).Data(data).End()},
        {"undefined quantiser", sized(0xC0, 8, 8, {{1, 1, 1, 2}}, {1})},
        {"frame uses quantiser 5", sized(0xC0, 8, 8, {{1, 1, 1, 5}}, {1})},
        {"sampling 0", sized(0xC0, 8, 8, {{1, 0, 1, 0}}, {1})},
        {"sampling 5", sized(0xC0, 8, 8, {{1, 1, 5, 0}, {2, 1, 1, 0}}, {1, 2})},
        {"no components", sized(0xC0, 8, 8, {}, {1})},
        {"five components", sized(0xC0, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}, {5, 1, 1, 0}},
                                  {1})},
        {"zero width", sized(0xC0, 0, 8, grey, {1})},
        {"unknown scan component", sized(0xC0, 8, 8, grey, {9})},
        {"component twice in a scan", sized(0xC0, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}}, {1, 1})},
        {"arithmetic coding", sized(0xC9, 8, 8, grey, {1})},
        {"lossless", sized(0xC3, 8, 8, grey, {1})},
        {"12-bit samples", JpegBuilder().Quant().Segment(0xC0, {12, 0, 8, 0, 8, 1, 1, 0x11, 0}).Tables().Scan({1})
                               .Data(data).End()},
        {"restart interval length 5", JpegBuilder().Quant().Frame(0xC0, 8, 8, grey).Tables()
                                          .Segment(0xDD, {0, 1, 0}).Scan({1}).Data(data).End()},
        {"scan before frame", JpegBuilder().Quant().Tables().Scan({1}).Data(data).End()},
        {"end of image before the scan", JpegBuilder().Quant().Frame(0xC0, 8, 8, grey).Tables().End()},
        {"truncated header", Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1, 2}},
        // coefficient buffers of a whole progressive frame past the size limit
        {"huge progressive frame", sized(0xC2, 65000, 65000, {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}}, {1, 2, 3})},
        {"huge separate scans", sized(0xC0, 65535, 65535, {{1, 1, 1, 0}, {2, 1, 1, 0}}, {1})},
    };
    for (const Case& c : cases) {
        Image img;
        EXPECT_NO_THROW(img = Decode(c.Jpeg)) << c.What;
        EXPECT_TRUE(img.Samples.empty()) << c.What;
    }
    // the same stream with sane values decodes
    EXPECT_EQ(Decode(sized(0xC0, 8, 8, grey, {1})).Samples, Bytes(64, 129));
}

// A progressive frame: DC first scans, then an AC scan; a damaged or refused later scan leaves the
// image the earlier scans made.
TEST(DCTDecode, ProgressiveScansAreCheckedOneByOne)
{
    const std::vector<Comp> grey = {{1, 1, 1, 0}};
    auto dcScan = [](const std::vector<int>& Diffs) {
        BitWriter w;
        for (int d : Diffs)
            PutDC(w, d, false);
        return w.Finish();
    };
    // one AC coefficient +1 at zig-zag position 1 in each of the two blocks
    BitWriter ac;
    for (int i = 0; i < 2; ++i) {
        ac.Put(2, 2); // run 0 size 1
        ac.Put(1, 1);
        ac.Put(0, 1); // end of band
    }
    const Bytes acData = ac.Finish();
    auto start = [&]() {
        JpegBuilder b;
        b.Quant().Frame(0xC2, 16, 8, grey).Tables().Scan({1}, 0, 0).Data(dcScan({1, 2}));
        return b;
    };
    Bytes dcOnly = start().End();
    Image base = Decode(dcOnly);
    ASSERT_EQ(base.Samples, Filled({1, 3}, 16, 8));
    Image withAc = Decode(start().Scan({1}, 1, 63).Data(acData).End());
    ASSERT_EQ(withAc.Samples.size(), base.Samples.size());
    EXPECT_NE(withAc.Samples, base.Samples);

    struct Case {
        const char* What;
        Bytes Jpeg;
    };
    const Case cases[] = {
        {"second frame header", start().Frame(0xC2, 640, 480, grey).Scan({1}, 0, 0).Data(dcScan({-2, -2})).End()},
        {"Ss above Se", start().Scan({1}, 5, 2).Data(acData).End()},
        {"Se above 63", start().Scan({1}, 1, 64).Data(acData).End()},
        {"DC scan with AC range", start().Scan({1}, 0, 5).Data(acData).End()},
        {"Al above 13", start().Scan({1}, 1, 63, 0, 14).Data(acData).End()},
        {"Al not Ah - 1", start().Scan({1}, 1, 63, 3, 1).Data(acData).End()},
        {"missing AC data", start().Scan({1}, 1, 63).Data({}).End()},
    };
    for (const Case& c : cases) {
        Image img;
        EXPECT_NO_THROW(img = Decode(c.Jpeg)) << c.What;
        EXPECT_EQ(img.Samples, base.Samples) << c.What;
    }
}

// Frames held in coefficient buffers (progressive, or scans of single components) declared far
// larger than their data: the rows the scans reached come out, the rest of the frame is neither
// made up nor paid for.
TEST(DCTDecode, FramesEndWhereTheirScansEnd)
{
    const std::vector<Comp> grey = {{1, 1, 1, 0}};
    BitWriter dc;
    for (int d : {1, 2, 3})
        PutDC(dc, d, false);
    const Bytes dcData = dc.Finish();
    BitWriter seq;
    for (int d : {1, 2, 3})
        PutDC(seq, d);
    const Bytes seqData = seq.Finish();
    struct Case {
        const char* What;
        Bytes Jpeg;
    };
    const Case cases[] = {
        {"progressive",
         JpegBuilder().Quant().Frame(0xC2, 4096, 4096, grey).Tables().Scan({1}, 0, 0).Data(dcData).End()},
        {"one component of two per scan", JpegBuilder().Quant().Frame(0xC0, 4096, 4096, {{1, 1, 1, 0}, {2, 1, 1, 0}})
                                              .Tables().Scan({1}).Data(seqData).End()},
    };
    // One row of blocks comes out, the three decoded at its start.
    const Bytes blocks = Filled({1, 3, 6}, 24, 8);
    for (const Case& c : cases) {
        const Image img = Decode(c.Jpeg);
        ASSERT_EQ(img.Width, 4096) << c.What;
        ASSERT_EQ(img.Samples.size(), size_t(4096) * 8 * size_t(img.Comps)) << c.What;
        Bytes first;
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 24; ++x)
                first.push_back(img.Samples[(y * 4096 + x) * size_t(img.Comps)]);
        EXPECT_EQ(first, blocks) << c.What;
    }
}

TEST(DCTDecode, TruncatedAndCorruptedDataGivePartialImages)
{
    REQUIRE_FIXTURES();
    // sequential: every cut gives a prefix of the full image, in whole MCU rows
    for (const char* name : {"s420.jpg", "restart1.jpg"}) {
        Bytes j = Fixture(name);
        Image full = Decode(j);
        ASSERT_EQ(full.Samples.size(), FullSize(full));
        for (size_t len = 0; len < j.size(); len += 61) {
            Image part = Decode(Bytes(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(len)));
            ASSERT_LE(part.Samples.size(), full.Samples.size()) << name << " cut at " << len;
            EXPECT_TRUE(std::equal(part.Samples.begin(), part.Samples.end(), full.Samples.begin()))
                << name << " cut at " << len;
        }
    }
    // progressive: a cut inside the first scan leaves the MCU rows it reached (none when the header
    // is cut), a longer cut never fewer; once a scan has reached every row, a coarser image of full
    // size
    {
        Bytes j = Fixture("prog420.jpg");
        const Image whole = Decode(j);
        const size_t full = FullSize(whole), mcuRow = size_t(whole.Width) * size_t(whole.Comps) * 16;
        size_t last = 0;
        bool partial = false;
        for (size_t len = 0; len < j.size(); len += 97) {
            size_t got = Decode(Bytes(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(len))).Samples.size();
            EXPECT_TRUE(got == full || got % mcuRow == 0) << "cut at " << len;
            EXPECT_GE(got, last) << "cut at " << len;
            partial = partial || (got > 0 && got < full);
            last = got;
        }
        EXPECT_TRUE(partial) << "some cut falls inside the first scan";
        EXPECT_EQ(last, full);
    }
    // corrupted bytes anywhere: never an exception, never more than the frame
    std::mt19937 rng(20240601);
    for (const char* name : {"s420.jpg", "prog420.jpg", "progrestart.jpg", "twin_separate.jpg", "optimize.jpg"}) {
        Bytes j = Fixture(name);
        for (int round = 0; round < 25; ++round) {
            Bytes bad = j;
            int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; ++i)
                bad[rng() % bad.size()] = uint8_t(rng());
            Image img;
            ASSERT_NO_THROW(img = Decode(bad)) << name << " round " << round;
            EXPECT_LE(img.Samples.size(), FullSize(img)) << name << " round " << round;
        }
    }
}

TEST(DCTDecode, InverseTransformIsAccurateAndNeverOverflows)
{
    std::mt19937 rng(7);
    int worst = 0;
    for (int t = 0; t < 3000; ++t) {
        int32_t blk[64];
        double in[64];
        for (int i = 0; i < 64; ++i) {
            int u = i % 8, v = i / 8;
            std::normal_distribution<double> nd(0, 400.0 / (1 + u + v));
            int val = i == 0 ? int(rng() % 2000) - 1000 : (rng() % 3 ? int(std::lround(nd(rng))) : 0);
            blk[i] = val;
            in[i] = val;
        }
        uint8_t out[64];
        TqvDCTDecode::InverseDCT(blk, out, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u)
                        s += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * in[v * 8 + u] *
                             std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                long exact = std::clamp(std::lround(s / 4 + 128), 0L, 255L);
                worst = std::max(worst, int(std::labs(exact - out[y * 8 + x])));
            }
        }
    }
    EXPECT_LE(worst, 1);
    // the largest coefficients the decoder lets through, in every sign pattern that matters
    for (int pattern = 0; pattern < 512; ++pattern) {
        int32_t blk[64];
        for (int i = 0; i < 64; ++i)
            blk[i] = ((pattern >> (i % 9)) & 1) ? 4095 : -4095;
        uint8_t out[64];
        TqvDCTDecode::InverseDCT(blk, out, 8);
    }
}

TEST(DCTStream, FilterStreamInterface)
{
    REQUIRE_FIXTURES();
    Bytes j = Fixture("s422.jpg");
    auto* mem = new TMemoryStream(j);
    auto* src = new TqvMemoryStream(mem, 0, j.size(), true, true);
    TqvDCTStream s(src, true, -1);
    EXPECT_EQ(s.GetType(), stDCT);
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.Stream(), src);
    EXPECT_EQ(s.GetUndecodedStream(), src);
    EXPECT_EQ(s.RefCount(), 1);
    EXPECT_EQ(s.Write(Bytes{1, 2, 3}, 3), 0u);

    // reading starts without an explicit reset; a reset starts again from the top
    int first = s.LookChar();
    EXPECT_EQ(s.GetChar(), first);
    Bytes a, b;
    s.Reset();
    s.Read(a, 1000);
    s.Reset();
    s.Read(b, 1000);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], first);
    s.Decoder()->Close();
    EXPECT_EQ(s.GetChar(), -1);

    EXPECT_THROW(TqvDCTStream(nullptr, false, -1), StreamExceptions::ExInvalidStream);
}

// Inline image data is followed by the rest of the content: decoding takes the source up to the
// end-of-image marker and no further.
TEST(DCTStream, SourceIsTakenUpToTheEndOfImage)
{
    REQUIRE_FIXTURES();
    for (const char* name : {"s422.jpg", "prog420.jpg", "restart1.jpg"}) {
        Bytes j = Fixture(name);
        Bytes content = j;
        for (char c : std::string(" EI Q\n"))
            content.push_back(uint8_t(c));
        auto* mem = new TMemoryStream(content);
        auto* src = new TqvMemoryStream(mem, 0, content.size(), true, true);
        TqvDCTStream s(src, true, -1);
        Bytes all;
        s.Reset();
        // exactly the image's bytes, as an inline image reader asks for them
        uint64_t size = FullSize(Decode(j));
        EXPECT_EQ(s.Read(all, size), size) << name;
        EXPECT_EQ(src->GetPosition(), int64_t(j.size())) << name;
        EXPECT_EQ(s.GetChar(), -1) << name;
        EXPECT_EQ(src->GetChar(), ' ') << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Every DCT stream of the corpus, against djpeg (ImageMagick for four components).

namespace {

struct CorpusJpeg {
    std::string Name;
    std::string Path; // the JPEG bytes in the cache folder
    int ColorTransform = -1;
};

using qvtest::JsonValue;

Bytes UnHex(const Bytes& In)
{
    Bytes out;
    int hi = -1;
    for (uint8_t c : In) {
        if (c == '>')
            break;
        if (!std::isxdigit(c))
            continue;
        int v = std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(uint8_t(hi << 4 | v));
            hi = -1;
        }
    }
    if (hi >= 0)
        out.push_back(uint8_t(hi << 4));
    return out;
}

// The DCT streams of the corpus, with the filters before DCTDecode undone, in a cache folder;
// djpeg's output beside each.
const std::vector<CorpusJpeg>& CorpusStreams()
{
    static std::vector<CorpusJpeg> all = [] {
        std::vector<CorpusJpeg> r;
        std::vector<std::string> pdfs;
        for (const auto& row : qvtest::ReadManifest())
            if (row.features.find("dct") != std::string::npos && row.password.empty())
                pdfs.push_back(qvtest::CorpusFile(row.file));
        std::string dir = qvtest::MakeTempDir();
        for (const auto& [pdf, streams] : qvtest::ExtractStreams(pdfs, dir, false)) {
            for (const auto& st : streams) {
                const JsonValue& f = st.dict["/Filter"];
                std::vector<std::string> filters;
                if (f.kind == JsonValue::String)
                    filters.push_back(f.text);
                for (const JsonValue& item : f.items)
                    filters.push_back(item.text);
                auto dct = std::find_if(filters.begin(), filters.end(),
                                        [](const std::string& n) { return n == "/DCTDecode" || n == "/DCT"; });
                if (dct == filters.end())
                    continue;
                Bytes data = qvtest::ReadFileBytes(st.dataFile);
                bool usable = true;
                for (auto it = filters.begin(); it != dct; ++it) {
                    if (*it == "/FlateDecode" || *it == "/Fl")
                        data = qvtest::ZlibInflate(data).out;
                    else if (*it == "/ASCIIHexDecode" || *it == "/AHx")
                        data = UnHex(data);
                    else
                        usable = false;
                }
                if (!usable)
                    continue;
                CorpusJpeg c;
                c.Name = pdf.substr(pdf.find_last_of('/') + 1) + " " + st.key;
                c.Path = dir + "/jpeg" + std::to_string(r.size()) + ".jpg";
                const JsonValue* parms = &st.dict["/DecodeParms"];
                if (parms->kind == JsonValue::Array)
                    parms = &(*parms)[size_t(dct - filters.begin())];
                const JsonValue& ct = (*parms)["/ColorTransform"];
                if (ct.kind == JsonValue::Number)
                    c.ColorTransform = int(ct.number);
                qvtest::WriteFileBytes(c.Path, data);
                r.push_back(c);
            }
        }
        // one djpeg run for all; a failure leaves no output
        qvtest::RunCommand("cd " + Quote(dir) +
                           " && for f in jpeg*.jpg; do djpeg -dct int -nosmooth \"$f\" > \"$f.pnm\" 2>/dev/null "
                           "|| rm -f \"$f.pnm\"; done");
        return r;
    }();
    return all;
}

} // namespace

TEST(DCTDecode, CorpusStreamsMatchLibjpeg)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "djpeg", "convert"}));
    const auto& streams = CorpusStreams();
    ASSERT_GE(streams.size(), 40u);
    int compared = 0;
    Diff worst;
    for (const CorpusJpeg& c : streams) {
        Bytes jpg = qvtest::ReadFileBytes(c.Path);
        Image ours;
        ASSERT_NO_THROW(ours = Decode(jpg, c.ColorTransform)) << c.Name;
        Image ref;
        if (ours.Comps == 4) {
            ref = ours;
            ref.Samples = CmykOracle(c.Path);
            if (ref.Samples.empty())
                continue;
        } else if (!ReadPnm(c.Path + ".pnm", ref)) {
            // djpeg refused it (not starting with a marker): ours must still be safe
            EXPECT_LE(ours.Samples.size(), FullSize(ours)) << c.Name;
            continue;
        }
        ExpectClose(ours, ref, ours.Transformed, c.Name);
        Diff d = Compare(ours.Samples, ref.Samples);
        worst.Max = std::max(worst.Max, d.Max);
        worst.Mean = std::max(worst.Mean, d.Mean);
        worst.Over2 = std::max(worst.Over2, d.Over2);
        ++compared;
    }
    EXPECT_GE(compared, 40);
    std::printf("compared %d of %zu corpus streams: largest difference %d, largest mean %.3f, "
                "largest share over 2 %.4f\n",
                compared, streams.size(), worst.Max, worst.Mean, worst.Over2);
}

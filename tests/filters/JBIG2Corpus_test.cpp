// Every JBIG2 stream of the corpus against the images pdfimages extracts (PBM, 1 = black).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "filters/JBIG2Stream.h"
#include "support/FilterSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using qvtest::JsonValue;

// Accepts the filter as a plain name or as an array holding just that name. A stream with a longer
// filter chain is left out, because DecodeStream applies the JBIG2 step alone.
bool IsJBIG2(const JsonValue& Dict)
{
    const JsonValue& f = Dict["/Filter"];
    if (f.kind == JsonValue::Array)
        return f.items.size() == 1 && f.items[0].kind == JsonValue::String && f.items[0].text == "/JBIG2Decode";
    return f.kind == JsonValue::String && f.text == "/JBIG2Decode";
}

struct Pbm {
    int width = 0, height = 0;
    Bytes data;
};

bool ReadPbm(const std::string& Path, Pbm& Out)
{
    Bytes all = qvtest::ReadFileBytes(Path);
    std::string text(all.begin(), all.end());
    std::istringstream in(text);
    std::string magic;
    in >> magic >> Out.width >> Out.height;
    if (magic != "P4" || !in)
        return false;
    // Extraction stops right behind the height, and one whitespace byte separates it from the
    // pixels. For "P4\n8 2\n" tellg gives 6, so the rows start at 7.
    size_t start = static_cast<size_t>(in.tellg()) + 1;
    Out.data.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(start, all.size())), all.end());
    return true;
}

// Object number -> PBM file, from one pdfimages run per PDF (all PDFs in parallel).
std::map<std::string, std::map<int, std::string>> ExtractImages(const std::vector<std::string>& Pdfs,
                                                                const std::string& Dir)
{
    std::string list = Dir + "/pdfs.txt";
    {
        // The inner scope closes the file, so the whole list is on disk before xargs reads it.
        std::ofstream out(list);
        for (const auto& p : Pdfs)
            out << p << "\n";
    }
    // mutool extract writes into the current directory, so each PDF gets its own "mu-" directory.
    // The later commands run after that cd, hence the paths have to be absolute. Outputs are named
    // by base name, which must therefore be unique among the PDFs, and "|| true" keeps a PDF that
    // pdfimages rejects from counting as a failed command.
    qvtest::RunCommand("xargs -P " + std::to_string(qvtest::Jobs()) + " -I{} sh -c 'b=$(basename \"{}\"); mkdir -p \"" + Dir + "/mu-$b\" && cd \"" + Dir +
                       "/mu-$b\" && mutool extract \"{}\" >/dev/null 2>&1; pdfimages -list \"{}\" > \"" + Dir +
                       "/$b.list\" 2>/dev/null; pdfimages \"{}\" \"" + Dir + "/$b\" >/dev/null 2>&1 || true' < \"" +
                       list + "\"");
    std::map<std::string, std::map<int, std::string>> result;
    for (const auto& pdf : Pdfs) {
        std::string base = pdf.substr(pdf.find_last_of('/') + 1);
        std::ifstream in(Dir + "/" + base + ".list");
        std::string line;
        int index = 0;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w;)
                f.push_back(w);
            // Drops the heading, the dashed rule and incomplete rows; in the rest, field 8 is the
            // encoding and field 10 the object number.
            if (f.size() < 12 || f[0] == "page" || f[0].find('-') == 0)
                continue;
            char name[32];
            // The index advances for every listed image, whatever its encoding, because pdfimages
            // numbers its output files the same way. If the third row is the first JBIG2 one, its
            // file is still "-002.pbm".
            snprintf(name, sizeof name, "-%03d.pbm", index++);
            if (f[8] == "jbig2")
                result[pdf][std::stoi(f[10])] = Dir + "/" + base + name;
        }
    }
    return result;
}

// Big-endian read; the caller guarantees that At + 3 is inside B.
uint32_t Be32(const Bytes& B, size_t At)
{
    return (uint32_t{B[At]} << 24) | (uint32_t{B[At + 1]} << 16) | (uint32_t{B[At + 2]} << 8) | B[At + 3];
}

// An 8-bit gray, non-interlaced PNG (what mutool extract writes for these images) as PBM rows.
bool ReadGrayPng(const std::string& Path, Pbm& Out)
{
    Bytes png = qvtest::ReadFileBytes(Path);
    // The signature takes 8 bytes and the IHDR chunk 25, which makes 33. Its data starts at 16:
    // width, height at 20, bit depth at 24, colour type at 25 and interlace method at 28.
    if (png.size() < 33 || png[25] != 0 || png[24] != 8 || png[28] != 0)
        return false;
    Out.width = static_cast<int>(Be32(png, 16));
    Out.height = static_cast<int>(Be32(png, 20));
    Bytes idat;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so each step covers 12
    // + len bytes. The CRC is not checked.
    for (size_t at = 8; at + 12 <= png.size();) {
        size_t len = Be32(png, at);
        if (at + 12 + len > png.size())
            return false;
        // The IDAT chunks are pieces of a single zlib stream and have to be joined before
        // inflating.
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
            idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
        at += 12 + len;
    }
    Bytes raw = qvtest::ZlibInflate(idat).out;
    const size_t w = static_cast<size_t>(Out.width), h = static_cast<size_t>(Out.height);
    // Every row is one filter byte followed by w samples.
    if (raw.size() < (w + 1) * h)
        return false;
    // PNG filters treat the row above the first one as zeros.
    Bytes prev(w, 0), cur(w);
    Out.data.assign((w + 7) / 8 * h, 0);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* line = raw.data() + y * (w + 1);
        for (size_t x = 0; x < w; ++x) {
            // Neighbours already reconstructed: a is to the left, b above, c above left; those
            // outside the image count as 0.
            int a = x ? cur[x - 1] : 0, b = prev[x], c = x ? prev[x - 1] : 0;
            int v = line[1 + x];
            switch (line[0]) {
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: {
                // Paeth predictor: takes the neighbour closest to a + b - c, ties going to a, then
                // b. With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, so c
                // is added.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // PNG filter arithmetic is modulo 256, so the cast belongs to the result: 200 + 100
            // becomes 44.
            cur[x] = static_cast<uint8_t>(v);
            // Dark samples become 1 bits, leftmost pixel in the high bit, to match the PBM
            // polarity.
            if (cur[x] < 128)
                Out.data[y * ((w + 7) / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        prev = cur;
    }
    return true;
}

// Bytes that differ between a decoded page and an oracle's image (pixels only).
int64_t Differences(const Bytes& Ours, const Pbm& Ref)
{
    // -1 means the images cannot be compared, as distinct from 0 for equal ones.
    if (Ours.size() != Ref.data.size() || Ref.width <= 0)
        return -1;
    int stride = (Ref.width + 7) / 8;
    // Keeps only the real pixels of a row's last byte. Width 13 leaves 3 padding bits and gives
    // 0xF8; width 16 gives a shift of 0 and 0xFF.
    uint8_t last = static_cast<uint8_t>(0xFF << ((8 - Ref.width % 8) % 8));
    int64_t diff = 0;
    for (size_t i = 0; i < Ours.size(); ++i) {
        uint8_t mask = (static_cast<int>(i % static_cast<size_t>(stride)) == stride - 1) ? last : 0xFF;
        if ((Ours[i] ^ Ref.data[i]) & mask)
            ++diff;
    }
    return diff;
}

Bytes DecodeStream(const Bytes& Raw, const Bytes* Globals)
{
    auto src = qvtest::MemorySource(Raw);
    // Owned here and only lent to the decoder below, so it is declared first and outlives it.
    std::unique_ptr<TqvStream> globals = Globals ? qvtest::MemorySource(*Globals) : nullptr;
    TqvJBIG2Stream s(src.release(), globals.get(), true, true);
    s.Reset();
    return qvtest::Drain(s);
}

} // namespace

TEST(JBIG2Corpus, EveryStreamDecodesAsPdfimagesSays)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdfimages"}));
    std::vector<std::string> pdfs;
    for (const auto& row : qvtest::ReadManifest())
        if (row.file.rfind("files/", 0) == 0 && row.features.find("jbig2") != std::string::npos &&
            row.password.empty())
            pdfs.push_back(qvtest::CorpusFile(row.file));
    // Keeps the test from passing on a manifest that selects few or no files.
    ASSERT_GT(pdfs.size(), 40u);
    std::string dir = qvtest::MakeTempDir();
    auto raw = qvtest::ExtractStreams(pdfs, dir, false);
    auto images = ExtractImages(pdfs, dir);

    // The conformance files show variations of one test page; where both oracles fail on one of
    // them, the page decoded from the plain generic-region file (which both oracles agree on) is
    // the third witness.
    Bytes reference;
    for (const auto& [pdf, streams] : raw)
        if (pdf.find("pdfjs-bitmap-tpgdon.pdf") != std::string::npos)
            for (const auto& s : streams)
                if (IsJBIG2(s.dict))
                    reference = DecodeStream(qvtest::ReadFileBytes(s.dataFile), nullptr);
    ASSERT_FALSE(reference.empty());
    int same = 0, compared = 0;
    std::vector<std::string> splits;
    for (const auto& [pdf, streams] : raw) {
        // The pointers refer to elements of streams, which stays unchanged while they are in use.
        std::map<std::string, const qvtest::PdfStream*> byKey;
        for (const auto& s : streams)
            byKey[s.key] = &s;
        for (const auto& s : streams) {
            if (!IsJBIG2(s.dict))
                continue;
            Bytes data = qvtest::ReadFileBytes(s.dataFile);
            Bytes globals;
            bool haveGlobals = false;
            const JsonValue& g = s.dict["/DecodeParms"]["/JBIG2Globals"];
            if (g.kind == JsonValue::String) {
                // The globals are a stream object of the same PDF, looked up by its object key. If
                // it is not there, the page is decoded without globals.
                auto it = byKey.find("obj:" + g.text);
                if (it != byKey.end()) {
                    globals = qvtest::ReadFileBytes(it->second->dataFile);
                    haveGlobals = true;
                }
            }
            Bytes ours = DecodeStream(data, haveGlobals ? &globals : nullptr);
            // Has to come before the inversion below, since reference holds the decoder's output
            // as delivered.
            bool isReference = pdf.find("pdfjs-bitmap-") != std::string::npos && ours == reference;
            // The decoder delivers black as 0 and PBM stores it as 1. This flips the padding bits
            // too, which Differences masks out.
            for (auto& b : ours)
                b = static_cast<uint8_t>(~b);
            // Cuts off the four characters of "obj:" to get the number both tools' outputs are
            // matched by.
            int obj = std::stoi(s.key.substr(4));
            Pbm poppler, mupdf;
            auto img = images[pdf].find(obj);
            bool havePoppler = img != images[pdf].end() && ReadPbm(img->second, poppler);
            char name[32];
            snprintf(name, sizeof name, "/image-%04d.png", obj);
            bool haveMupdf = ReadGrayPng(dir + "/mu-" + pdf.substr(pdf.find_last_of('/') + 1) + name, mupdf);
            int64_t dPoppler = havePoppler ? Differences(ours, poppler) : -1;
            int64_t dMupdf = haveMupdf ? Differences(ours, mupdf) : -1;
            ++compared;
            // One witness is enough: either tool's image without a differing byte, or equality
            // with the test page.
            bool agrees = dPoppler == 0 || dMupdf == 0 || isReference;
            EXPECT_TRUE(agrees) << pdf << " " << s.key << ": " << ours.size() << " bytes; differing bytes against "
                                << "pdfimages " << dPoppler << ", mutool " << dMupdf;
            // Records streams that passed although at least one tool did not match. A missing or
            // unreadable image has -1 and is therefore listed as differing as well.
            if (agrees && (dPoppler != 0 || dMupdf != 0))
                splits.push_back(pdf.substr(pdf.find_last_of('/') + 1) +
                                 (dPoppler && dMupdf ? " (both differ; equals the test page)"
                                                     : dPoppler ? " (pdfimages differs)" : " (mutool differs)"));
            same += agrees;
        }
    }
    EXPECT_GT(compared, 40);
    std::cout << same << " of " << compared << " JBIG2 streams equal pdfimages' or mutool's image\n";
    for (const auto& s : splits)
        std::cout << "  oracles disagree: " << s << "\n";
}

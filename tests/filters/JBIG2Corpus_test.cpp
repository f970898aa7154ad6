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
        std::ofstream out(list);
        for (const auto& p : Pdfs)
            out << p << "\n";
    }
    qvtest::RunCommand("xargs -P 8 -I{} sh -c 'b=$(basename \"{}\"); pdfimages -list \"{}\" > \"" + Dir +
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
            if (f.size() < 12 || f[0] == "page" || f[0].find('-') == 0)
                continue;
            char name[32];
            snprintf(name, sizeof name, "-%03d.pbm", index++);
            if (f[8] == "jbig2")
                result[pdf][std::stoi(f[10])] = Dir + "/" + base + name;
        }
    }
    return result;
}

Bytes DecodeStream(const Bytes& Raw, const Bytes* Globals)
{
    auto src = qvtest::MemorySource(Raw);
    std::unique_ptr<TqvStream> globals = Globals ? qvtest::MemorySource(*Globals) : nullptr;
    TqvJBIG2Stream s(src.release(), globals.get(), true, true);
    s.Reset();
    return qvtest::Drain(s);
}

} // namespace

TEST(JBIG2Corpus, EveryStreamDecodesAsPdfimagesSays)
{
    QV_REQUIRE_CORPUS();
    if (!qvtest::HaveTool("qpdf") || !qvtest::HaveTool("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages not installed";
    std::vector<std::string> pdfs;
    for (const auto& row : qvtest::ReadManifest())
        if (row.file.rfind("files/", 0) == 0 && row.features.find("jbig2") != std::string::npos &&
            row.password.empty() && row.features.find("encrypt") == std::string::npos)
            pdfs.push_back(qvtest::CorpusFile(row.file));
    ASSERT_GT(pdfs.size(), 40u);
    std::string dir = qvtest::MakeTempDir();
    auto raw = qvtest::ExtractStreams(pdfs, dir, false);
    auto images = ExtractImages(pdfs, dir);

    int same = 0, compared = 0;
    for (const auto& [pdf, streams] : raw) {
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
                auto it = byKey.find("obj:" + g.text);
                if (it != byKey.end()) {
                    globals = qvtest::ReadFileBytes(it->second->dataFile);
                    haveGlobals = true;
                }
            }
            Bytes ours = DecodeStream(data, haveGlobals ? &globals : nullptr);
            int obj = std::stoi(s.key.substr(4));
            auto img = images[pdf].find(obj);
            if (img == images[pdf].end()) {
                ADD_FAILURE() << pdf << " " << s.key << ": pdfimages gave no image";
                continue;
            }
            Pbm ref;
            ASSERT_TRUE(ReadPbm(img->second, ref)) << img->second;
            ++compared;
            for (auto& b : ours)
                b = static_cast<uint8_t>(~b);
            // pdfimages clears nothing beyond the width; compare pixels only.
            int stride = (ref.width + 7) / 8;
            bool equal = ours.size() == ref.data.size();
            int64_t diff = 0;
            if (equal) {
                uint8_t last = static_cast<uint8_t>(0xFF << ((8 - ref.width % 8) % 8));
                for (size_t i = 0; i < ours.size(); ++i) {
                    uint8_t mask = (static_cast<int>(i % stride) == stride - 1) ? last : 0xFF;
                    if ((ours[i] ^ ref.data[i]) & mask)
                        ++diff;
                }
                equal = diff == 0;
            }
            EXPECT_TRUE(equal) << pdf << " " << s.key << ": " << ours.size() << " bytes against "
                               << ref.data.size() << " (" << ref.width << "x" << ref.height << "), " << diff
                               << " bytes differ";
            same += equal;
        }
    }
    EXPECT_GT(compared, 40);
    std::cout << same << " of " << compared << " JBIG2 streams equal pdfimages' images\n";
}

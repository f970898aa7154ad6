// Corpus image XObjects decoded by us against poppler's pdfimages: plain gray and RGB images
// (Flate or unfiltered, and JPEG) pixel by pixel, and JPEG data passed through unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/BaseDocFacade.h"
#include "support/TestSupport.h"
#include "core/PDBaseDoc.h"
#include "graphics/PDImage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TListed {
    int Num = 0;
    int Width = 0;
    int Height = 0;
    bool Gray = false;
    bool Jpeg = false;
    uint32_t Object = 0;
};

// pdfimages -list rows of plain 8-bit gray or RGB image XObjects (no inline images, masks,
// ICC or Indexed spaces, whose conversions may differ on purpose).
std::vector<TListed> ListImages(const std::string& Path)
{
    std::string out;
    std::vector<TListed> rows;
    if (RunCommand("pdfimages -list '" + Path + "' 2>/dev/null", &out) != 0)
        return rows;
    std::istringstream lines(out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue;
        std::istringstream f(line);
        std::string page, num, type, w, h, color, comp, bpc, enc, interp, object;
        f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object;
        if (type != "image" || (color != "gray" && color != "rgb") || bpc != "8" || (enc != "image" && enc != "jpeg") ||
            object.empty() || object[0] == '[')
            continue;
        TListed r{std::atoi(num.c_str()), std::atoi(w.c_str()), std::atoi(h.c_str()), color == "gray", enc == "jpeg",
                  uint32_t(std::strtoul(object.c_str(), nullptr, 10))};
        if (int64_t(r.Width) * r.Height <= 600000)
            rows.push_back(r);
    }
    return rows;
}

// A binary PGM or PPM as rows of red, green, blue.
bool ReadNetpbm(const std::string& Path, int& W, int& H, std::vector<uint8_t>& RGB)
{
    const Bytes data = ReadFileBytes(Path);
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6'))
        return false;
    const bool gray = data[1] == '5';
    size_t at = 2;
    int values[3] = {};
    for (int& v : values) {
        while (at < data.size() && std::isspace(data[at]))
            ++at;
        while (at < data.size() && std::isdigit(data[at]))
            v = v * 10 + (data[at++] - '0');
    }
    ++at;
    W = values[0];
    H = values[1];
    const size_t n = size_t(W) * size_t(H);
    if (data.size() < at + n * (gray ? 1 : 3))
        return false;
    RGB.resize(n * 3);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            RGB[i * 3 + c] = data[at + (gray ? i : i * 3 + c)];
    return true;
}

} // namespace

TEST(ImageCorpus, DecodedAsPdfimagesDecodes)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdfimages"));
    const std::string dir = MakeTempDir();
    int plain = 0, jpegs = 0;
    for (const ManifestRow& row : ReadManifest()) {
        // Damaged data is left out: decoders may stop at different points of a broken stream.
        if (!row.password.empty() || row.file.rfind("files/", 0) != 0 || row.qpdfCheck != "ok" ||
            row.file.find("damaged") != std::string::npos ||
            (row.features.find("dct") == std::string::npos && row.features.find("smask") == std::string::npos))
            continue;
        const std::string path = CorpusFile(row.file);
        std::vector<TListed> images = ListImages(path);
        if (images.empty())
            continue;
        TqvPDBaseDoc doc;
        try {
            doc.LoadDocument(path, "");
        } catch (const std::exception&) {
            continue;
        }
        TBaseDocFacade facade(doc);
        const std::string prefix = dir + "/img";
        // JPEG data as stored (-j), and everything decoded.
        RunCommand("rm -f " + dir + "/img-* " + dir + "/dec-*; pdfimages -j '" + path + "' " + prefix +
                   " 2>/dev/null; pdfimages '" + path + "' " + dir + "/dec 2>/dev/null");
        int perFile = 0;
        for (const TListed& listed : images) {
            if (++perFile > 3)
                break;
            const std::string where = row.file + " object " + std::to_string(listed.Object);
            TqvPDImage image(&facade, doc.GetObject(listed.Object), nullptr);
            char name[32];
            std::snprintf(name, sizeof name, "-%03d.", listed.Num);
            if (listed.Jpeg && !listed.Gray) {
                // Passed through byte for byte.
                TMemoryStream ours;
                TqvOutFormat format = ofBMP;
                image.SaveToStream(ours, true, format);
                EXPECT_EQ(format, ofJPEG) << where;
                const Bytes theirs = ReadFileBytes(prefix + name + "jpg");
                EXPECT_TRUE(ours.Data() == theirs) << where;
            }
            int w = 0, h = 0;
            std::vector<uint8_t> want;
            const std::string theirsPath = dir + "/dec" + name + (listed.Gray ? "pgm" : "ppm");
            if (!ReadNetpbm(theirsPath, w, h, want))
                continue;
            TqvBitmap ours;
            ASSERT_TRUE(image.SaveToBitmap(ours)) << where;
            if (ours.Width() != w || ours.Height() != h)
                continue; // a soft mask of another size sets the size
            int maxDiff = 0;
            double sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = ours.Pixel(x, y);
                    const uint8_t* q = &want[(size_t(y) * w + x) * 3];
                    for (int c = 0; c < 3; ++c) {
                        const int d = std::abs(int(p[2 - c]) - int(q[c]));
                        maxDiff = std::max(maxDiff, d);
                        sum += d;
                    }
                }
            const double mean = sum / (double(w) * h * 3);
            if (listed.Jpeg) {
                // Two JPEG decoders differ in rounding and chroma upsampling (most at the sharp colour
                // edges of small test images), never in the picture.
                EXPECT_LE(mean, 8.0) << where;
                ++jpegs;
            } else {
                EXPECT_LE(maxDiff, 1) << where;
                ++plain;
            }
        }
    }
    std::printf("images compared: %d plain, %d JPEG\n", plain, jpegs);
    EXPECT_GE(plain, 5);
    EXPECT_GE(jpegs, 8);
    RunCommand("rm -rf '" + dir + "'");
}

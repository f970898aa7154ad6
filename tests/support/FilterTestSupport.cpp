#include "support/FilterTestSupport.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "support/TestSupport.h"

namespace qvtest {

qv::Bytes DrainAtMost(qv::TqvStream& S, size_t Limit)
{
    qv::Bytes out;
    while (out.size() < Limit) {
        int c = S.GetChar();
        if (c < 0)
            break;
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

qv::TqvStream* NewSource(const qv::Bytes& Data)
{
    return MemorySource(Data).release();
}

qv::TqvStream* NewSource(const std::string& Text)
{
    return NewSource(qv::Bytes(Text.begin(), Text.end()));
}

// Images --------------------------------------------------------------------------------------

bool ReadPbm(const qv::Bytes& File, Bitmap& Out)
{
    size_t p = 0;
    auto token = [&]() {
        std::string t;
        for (;;) {
            while (p < File.size() && std::isspace(File[p]))
                ++p;
            if (p < File.size() && File[p] == '#') {
                while (p < File.size() && File[p] != '\n')
                    ++p;
                continue;
            }
            break;
        }
        while (p < File.size() && !std::isspace(File[p]))
            t += static_cast<char>(File[p++]);
        return t;
    };
    if (token() != "P4")
        return false;
    Out.width = std::atoi(token().c_str());
    Out.height = std::atoi(token().c_str());
    ++p; // the single white-space byte before the data
    size_t size = Out.RowBytes() * static_cast<size_t>(Out.height);
    if (Out.width <= 0 || Out.height <= 0 || p + size > File.size())
        return false;
    Out.rows.assign(File.begin() + static_cast<std::ptrdiff_t>(p),
                    File.begin() + static_cast<std::ptrdiff_t>(p + size));
    return true;
}

bool ReadGrayPng(const qv::Bytes& File, Bitmap& Out)
{
    auto u32 = [&](size_t o) {
        return static_cast<unsigned>(File[o] << 24 | File[o + 1] << 16 | File[o + 2] << 8 | File[o + 3]);
    };
    if (File.size() < 33 || std::memcmp(File.data(), "\x89PNG", 4) != 0)
        return false;
    int depth = File[24], colour = File[25], interlace = File[28];
    if (colour != 0 || interlace != 0 || (depth != 1 && depth != 8))
        return false;
    Out.width = static_cast<int>(u32(16));
    Out.height = static_cast<int>(u32(20));
    qv::Bytes idat;
    for (size_t p = 8; p + 8 <= File.size();) {
        size_t len = u32(p);
        if (p + 12 + len > File.size())
            return false;
        if (std::memcmp(&File[p + 4], "IDAT", 4) == 0)
            idat.insert(idat.end(), File.begin() + static_cast<long>(p + 8), File.begin() + static_cast<long>(p + 8 + len));
        p += 12 + len;
    }
    size_t stride = depth == 8 ? static_cast<size_t>(Out.width) : Out.RowBytes();
    qv::Bytes raw((stride + 1) * static_cast<size_t>(Out.height));
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || size != raw.size())
        return false;
    Out.rows.assign(Out.RowBytes() * static_cast<size_t>(Out.height), 0);
    qv::Bytes prev(stride, 0), cur(stride);
    for (int y = 0; y < Out.height; ++y) {
        const uint8_t* in = &raw[(stride + 1) * static_cast<size_t>(y)];
        int filter = in[0];
        for (size_t i = 0; i < stride; ++i) {
            int a = i > 0 ? cur[i - 1] : 0, b = prev[i], c = i > 0 ? prev[i - 1] : 0;
            int pred = 0;
            switch (filter) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int pp = a + b - c, pa = std::abs(pp - a), pb = std::abs(pp - b), pc = std::abs(pp - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            cur[i] = static_cast<uint8_t>(in[1 + i] + pred);
        }
        uint8_t* row = &Out.rows[Out.RowBytes() * static_cast<size_t>(y)];
        if (depth == 1) {
            for (size_t i = 0; i < stride; ++i)
                row[i] = static_cast<uint8_t>(~cur[i]);
        } else {
            for (int x = 0; x < Out.width; ++x)
                if (cur[static_cast<size_t>(x)] < 128)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        prev = cur;
    }
    return true;
}

int FirstDifferentRow(const Bitmap& A, const Bitmap& B)
{
    size_t rowBytes = A.RowBytes();
    uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - A.width % 8) % 8));
    int rows = std::max(A.height, B.height);
    for (int y = 0; y < rows; ++y) {
        if (y >= A.height || y >= B.height || A.width != B.width)
            return y;
        const uint8_t* a = A.rows.data() + rowBytes * static_cast<size_t>(y);
        const uint8_t* b = B.rows.data() + rowBytes * static_cast<size_t>(y);
        if (std::memcmp(a, b, rowBytes - 1) != 0 || ((a[rowBytes - 1] ^ b[rowBytes - 1]) & lastMask) != 0)
            return y;
    }
    return -1;
}

void Invert(Bitmap& B)
{
    for (uint8_t& b : B.rows)
        b = static_cast<uint8_t>(~b);
}

bool ReadTiff(const qv::Bytes& File, TiffImage& Out)
{
    if (File.size() < 8)
        return false;
    bool little = File[0] == 'I';
    auto u16 = [&](size_t o) -> unsigned {
        if (o + 2 > File.size())
            return 0;
        return little ? File[o] | File[o + 1] << 8 : File[o] << 8 | File[o + 1];
    };
    auto u32 = [&](size_t o) -> unsigned {
        if (o + 4 > File.size())
            return 0;
        return little ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2);
    };
    size_t ifd = u32(4);
    unsigned count = u16(ifd);
    std::vector<unsigned> offsets, sizes;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = ifd + 2 + 12 * i;
        unsigned tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        auto value = [&](unsigned k) -> unsigned {
            unsigned width = type == 3 ? 2 : 4;
            size_t at = n * width <= 4 ? e + 8 : u32(e + 8);
            return type == 3 ? u16(at + k * 2) : u32(at + k * 4);
        };
        std::vector<unsigned> all;
        for (unsigned k = 0; k < n && k < 100000; ++k)
            all.push_back(value(k));
        switch (tag) {
        case 256: Out.width = static_cast<int>(all.at(0)); break;
        case 257: Out.height = static_cast<int>(all.at(0)); break;
        case 259: Out.compression = static_cast<int>(all.at(0)); break;
        case 262: Out.photometric = static_cast<int>(all.at(0)); break;
        case 266: Out.fillOrder = static_cast<int>(all.at(0)); break;
        case 273: offsets = all; break;
        case 279: sizes = all; break;
        case 292: Out.t4Options = all.at(0); break;
        default: break;
        }
    }
    if (offsets.size() != sizes.size() || offsets.empty())
        return false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (static_cast<size_t>(offsets[i]) + sizes[i] > File.size())
            return false;
        Out.data.insert(Out.data.end(), File.begin() + offsets[i], File.begin() + offsets[i] + sizes[i]);
    }
    return true;
}

} // namespace qvtest

namespace qvtest {

void BitWriter::Put(unsigned Code, int Bits)
{
    for (int i = Bits - 1; i >= 0; --i) {
        if (FBits % 8 == 0)
            FOut.push_back(0);
        if ((Code >> i) & 1)
            FOut.back() |= static_cast<uint8_t>(0x80 >> (FBits % 8));
        ++FBits;
    }
}

void BitWriter::Put(const std::string& BitText)
{
    for (char c : BitText)
        if (c == '0' || c == '1')
            Put(c == '1' ? 1u : 0u, 1);
}

void BitWriter::AlignToByte()
{
    FBits = (FBits + 7) / 8 * 8;
}

qv::Bytes BitWriter::Finish()
{
    return FOut;
}

qv::Bytes PdfWithStreams(const std::vector<PdfStreamItem>& Streams)
{
    qv::Bytes out;
    auto put = [&](const std::string& t) { out.insert(out.end(), t.begin(), t.end()); };
    put("%PDF-1.4\n");
    size_t n = Streams.size();
    for (size_t i = 0; i < n; ++i) {
        put(std::to_string(i + 1) + " 0 obj\n<< " + Streams[i].dictEntries + " /Length " +
            std::to_string(Streams[i].data.size()) + " >>\nstream\n");
        out.insert(out.end(), Streams[i].data.begin(), Streams[i].data.end());
        put("\nendstream\nendobj\n");
    }
    put(std::to_string(n + 1) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(n + 2) + " 0 R >>\nendobj\n");
    put(std::to_string(n + 2) + " 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n");
    put("trailer\n<< /Root " + std::to_string(n + 1) + " 0 R /Size " + std::to_string(n + 3) + " >>\n%%EOF\n");
    return out;
}

bool QpdfDecode(const std::vector<PdfStreamItem>& Streams, std::vector<qv::Bytes>& Out, std::vector<bool>* Failed)
{
    if (!HaveTool("qpdf"))
        return false;
    std::string dir = MakeTempDir();
    std::string pdf = dir + "/in.pdf";
    WriteFileBytes(pdf, PdfWithStreams(Streams));
    auto streams = ExtractStreams({pdf}, dir, true)[pdf];
    Out.assign(Streams.size(), {});
    if (Failed)
        Failed->assign(Streams.size(), true);
    for (const PdfStream& s : streams) {
        size_t n = static_cast<size_t>(std::atoi(s.key.c_str() + 4));
        if (n < 1 || n > Streams.size())
            continue;
        Out[n - 1] = ReadFileBytes(s.dataFile);
        if (Failed)
            (*Failed)[n - 1] = s.dict["/Filter"].kind != JsonValue::Null;
    }
    RunCommand("rm -rf '" + dir + "'");
    return true;
}

bool QpdfFilteredStreamData(const std::string& Path, int Object, qv::Bytes& Out)
{
    if (!HaveTool("qpdf"))
        return false;
    std::string dir = MakeTempDir();
    RunCommand("qpdf --show-object=" + std::to_string(Object) + " --filtered-stream-data '" + Path + "' > '" + dir +
               "/out.bin' 2>/dev/null");
    Out = ReadFileBytes(dir + "/out.bin");
    RunCommand("rm -rf '" + dir + "'");
    return true;
}

qv::Bytes PdfWithImages(const std::vector<PdfStreamItem>& Images)
{
    // Objects: 1 catalog, 2 pages, then per image: page, content, image.
    qv::Bytes out;
    std::vector<size_t> offsets;
    auto put = [&](const std::string& t) { out.insert(out.end(), t.begin(), t.end()); };
    auto obj = [&](size_t n) {
        if (offsets.size() < n)
            offsets.resize(n);
        offsets[n - 1] = out.size();
        put(std::to_string(n) + " 0 obj\n");
    };
    size_t count = Images.size();
    put("%PDF-1.4\n");
    obj(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    obj(2);
    put("<< /Type /Pages /Count " + std::to_string(count) + " /Kids [");
    for (size_t i = 0; i < count; ++i)
        put(" " + std::to_string(3 + 3 * i) + " 0 R");
    put(" ] >>\nendobj\n");
    for (size_t i = 0; i < count; ++i) {
        size_t page = 3 + 3 * i;
        std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q";
        obj(page);
        put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(page + 1) +
            " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>\nendobj\n");
        obj(page + 1);
        put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
        obj(page + 2);
        put("<< /Type /XObject /Subtype /Image " + Images[i].dictEntries + " /Length " +
            std::to_string(Images[i].data.size()) + " >>\nstream\n");
        out.insert(out.end(), Images[i].data.begin(), Images[i].data.end());
        put("\nendstream\nendobj\n");
    }
    size_t xref = out.size();
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        put(line);
    }
    put("trailer\n<< /Root 1 0 R /Size " + std::to_string(offsets.size() + 1) + " >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return out;
}

namespace {

std::vector<std::string> ListFiles(const std::string& Dir, const std::string& Pattern)
{
    std::string text;
    RunCommand("cd '" + Dir + "' && ls " + Pattern + " 2>/dev/null | sort", &text);
    std::vector<std::string> files;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        if (nl > start)
            files.push_back(Dir + "/" + text.substr(start, nl - start));
    return files;
}

} // namespace

bool ImagesByPdfimages(const std::string& PdfPath, std::map<int, Bitmap>& Out)
{
    if (!HaveTool("pdfimages"))
        return false;
    std::string dir = MakeTempDir();
    // The list gives each written file's object number (or "[inline]"), in the order of the files.
    std::string list;
    RunCommand("pdfimages -list '" + PdfPath + "' 2>/dev/null", &list);
    std::vector<int> objects;
    size_t start = 0;
    for (size_t nl; (nl = list.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = list.substr(start, nl - start);
        std::vector<std::string> cols;
        size_t p = 0;
        while (p < line.size()) {
            size_t q = line.find_first_not_of(' ', p);
            if (q == std::string::npos)
                break;
            size_t e = line.find(' ', q);
            cols.push_back(line.substr(q, e == std::string::npos ? std::string::npos : e - q));
            p = e == std::string::npos ? line.size() : e;
        }
        if (cols.size() > 11 && std::isdigit(static_cast<unsigned char>(cols[0][0])))
            objects.push_back(cols[10] == "[inline]" ? -1 : std::atoi(cols[10].c_str()));
    }
    RunCommand("pdfimages '" + PdfPath + "' '" + dir + "/im' 2>/dev/null");
    std::vector<std::string> files = ListFiles(dir, "im-*");
    for (size_t i = 0; i < files.size() && i < objects.size(); ++i) {
        Bitmap b;
        if (objects[i] >= 0 && ReadPbm(ReadFileBytes(files[i]), b))
            Out[objects[i]] = std::move(b);
    }
    RunCommand("rm -rf '" + dir + "'");
    return true;
}

bool ImagesByMutool(const std::string& PdfPath, std::map<int, Bitmap>& Out)
{
    if (!HaveTool("mutool"))
        return false;
    std::string dir = MakeTempDir();
    RunCommand("cd '" + dir + "' && mutool extract '" + PdfPath + "' >/dev/null 2>&1");
    for (const std::string& f : ListFiles(dir, "image-*.png")) {
        Bitmap b;
        size_t dash = f.rfind("image-");
        if (ReadGrayPng(ReadFileBytes(f), b))
            Out[std::atoi(f.c_str() + dash + 6)] = std::move(b);
    }
    RunCommand("rm -rf '" + dir + "'");
    return true;
}

} // namespace qvtest

#include "support/FilterSupport.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/MemoryStream.h"
#include "support/TestSupport.h"

namespace qvtest {

qv::Bytes ZlibCompress(const qv::Bytes& Data, int Level)
{
    uLongf size = compressBound(static_cast<uLong>(Data.size()));
    qv::Bytes out(size);
    if (compress2(out.data(), &size, Data.data(), static_cast<uLong>(Data.size()), Level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

ZlibResult ZlibInflate(const qv::Bytes& Data)
{
    ZlibResult r;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        r.status = Z_MEM_ERROR;
        return r;
    }
    z.next_in = const_cast<Bytef*>(Data.data());
    z.avail_in = static_cast<uInt>(Data.size());
    uint8_t chunk[65536];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int rc = inflate(&z, Z_NO_FLUSH);
        r.out.insert(r.out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (rc == Z_OK)
            continue;
        r.status = rc;
        break;
    }
    inflateEnd(&z);
    return r;
}

std::unique_ptr<qv::TqvStream> MemorySource(const qv::Bytes& Data)
{
    return std::make_unique<qv::TqvMemoryStream>(new qv::TMemoryStream(Data), 0, 0, false, true);
}

qv::Bytes Drain(qv::TqvStream& S)
{
    qv::Bytes out;
    for (int c = S.GetChar(); c >= 0; c = S.GetChar())
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

qv::Bytes DrainBlocks(qv::TqvStream& S, uint64_t Piece)
{
    qv::Bytes out, buf;
    for (;;) {
        uint64_t n = S.Read(buf, Piece);
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < Piece)
            return out;
    }
}

// ---- JSON ----

const Json* Json::Get(const std::string& Key) const
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == Key)
            return &values[i];
    return nullptr;
}

namespace {

struct JsonReader {
    const std::string& t;
    size_t p = 0;

    void Space()
    {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t'))
            ++p;
    }
    bool String(std::string& s)
    {
        if (p >= t.size() || t[p] != '"')
            return false;
        ++p;
        while (p < t.size() && t[p] != '"') {
            char c = t[p++];
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            if (p >= t.size())
                return false;
            char e = t[p++];
            switch (e) {
            case 'n': s.push_back('\n'); break;
            case 't': s.push_back('\t'); break;
            case 'r': s.push_back('\r'); break;
            case 'b': s.push_back('\b'); break;
            case 'f': s.push_back('\f'); break;
            case 'u': {
                if (p + 4 > t.size())
                    return false;
                unsigned v = static_cast<unsigned>(std::strtoul(t.substr(p, 4).c_str(), nullptr, 16));
                p += 4;
                // Names and strings in qpdf's output are ASCII or escaped; keep UTF-8 for the rest.
                if (v < 0x80) {
                    s.push_back(static_cast<char>(v));
                } else if (v < 0x800) {
                    s.push_back(static_cast<char>(0xC0 | (v >> 6)));
                    s.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                } else {
                    s.push_back(static_cast<char>(0xE0 | (v >> 12)));
                    s.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
                    s.push_back(static_cast<char>(0x80 | (v & 0x3F)));
                }
                break;
            }
            default: s.push_back(e); break;
            }
        }
        if (p >= t.size())
            return false;
        ++p;
        return true;
    }
    bool Value(Json& v, int Depth)
    {
        if (Depth > 200)
            return false;
        Space();
        if (p >= t.size())
            return false;
        char c = t[p];
        if (c == '{') {
            v.kind = Json::Object;
            ++p;
            Space();
            if (p < t.size() && t[p] == '}') {
                ++p;
                return true;
            }
            for (;;) {
                Space();
                std::string key;
                if (!String(key))
                    return false;
                Space();
                if (p >= t.size() || t[p] != ':')
                    return false;
                ++p;
                Json item;
                if (!Value(item, Depth + 1))
                    return false;
                v.keys.push_back(std::move(key));
                v.values.push_back(std::move(item));
                Space();
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == '}') {
                    ++p;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++p;
            Space();
            if (p < t.size() && t[p] == ']') {
                ++p;
                return true;
            }
            for (;;) {
                Json item;
                if (!Value(item, Depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                Space();
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == ']') {
                    ++p;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return String(v.str);
        }
        if (t.compare(p, 4, "true") == 0 || t.compare(p, 5, "false") == 0) {
            v.kind = Json::Bool;
            v.b = t[p] == 't';
            p += v.b ? 4 : 5;
            return true;
        }
        if (t.compare(p, 4, "null") == 0) {
            p += 4;
            return true;
        }
        char* end = nullptr;
        v.kind = Json::Number;
        v.num = std::strtod(t.c_str() + p, &end);
        if (end == t.c_str() + p)
            return false;
        p = static_cast<size_t>(end - t.c_str());
        return true;
    }
};

std::string ReadText(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string BaseName(const std::string& Path)
{
    size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

} // namespace

bool ParseJson(const std::string& Text, Json& Out)
{
    JsonReader r{Text};
    return r.Value(Out, 0);
}

std::map<std::string, std::vector<PdfStream>> ExtractStreams(const std::vector<std::string>& Pdfs,
                                                             const std::string& Dir, bool Decoded)
{
    std::map<std::string, std::vector<PdfStream>> result;
    if (Pdfs.empty())
        return result;
    // One shell, eight qpdf runs at a time; qpdf's warnings (exit 3) still give usable output.
    std::string list = Dir + "/pdfs.txt";
    {
        std::ofstream out(list);
        for (const auto& p : Pdfs)
            out << p << "\n";
    }
    const std::string level = Decoded ? "generalized" : "none";
    std::string cmd = "xargs -P 8 -I{} sh -c 'b=$(basename \"{}\"); qpdf --json=2 --json-stream-data=file "
                      "--json-stream-prefix=\"" + Dir + "/$b.s\" --decode-level=" + level + " \"{}\" \"" + Dir +
                      "/$b.json\" >/dev/null 2>&1 || true' < \"" + list + "\"";
    RunCommand(cmd);

    for (const auto& pdf : Pdfs) {
        Json root;
        if (!ParseJson(ReadText(Dir + "/" + BaseName(pdf) + ".json"), root))
            continue;
        const Json* qpdf = root.Get("qpdf");
        if (!qpdf || qpdf->items.size() < 2)
            continue;
        const Json& objects = qpdf->items[1];
        auto& streams = result[pdf];
        for (size_t k = 0; k < objects.keys.size(); ++k) {
            const std::string& key = objects.keys[k];
            const Json& obj = objects.values[k];
            const Json* stream = obj.Get("stream");
            if (!stream)
                continue;
            PdfStream s;
            s.key = key;
            if (const Json* dict = stream->Get("dict"))
                s.dict = *dict;
            if (const Json* file = stream->Get("datafile"))
                s.dataFile = file->str;
            // An indirect /DecodeParms is resolved in place.
            for (size_t m = 0; m < s.dict.keys.size(); ++m) {
                Json& value = s.dict.values[m];
                if (s.dict.keys[m] != "/DecodeParms" || value.kind != Json::String)
                    continue;
                if (const Json* target = objects.Get("obj:" + value.str))
                    if (const Json* v = target->Get("value"))
                        value = *v;
            }
            streams.push_back(std::move(s));
        }
    }
    return result;
}

} // namespace qvtest

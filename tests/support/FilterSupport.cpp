#include "support/FilterSupport.h"

#include <zlib.h>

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

namespace {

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

std::map<std::string, std::vector<PdfStream>> ExtractStreams(const std::vector<std::string>& Pdfs,
                                                             const std::string& Dir, bool Decoded)
{
    std::map<std::string, std::vector<PdfStream>> result;
    if (Pdfs.empty())
        return result;
    // One shell, as many qpdf runs at a time as the run has jobs; qpdf's warnings (exit 3) still give usable output.
    std::string list = Dir + "/pdfs.txt";
    {
        std::ofstream out(list);
        for (const auto& p : Pdfs)
            out << p << "\n";
    }
    const std::string level = Decoded ? "generalized" : "none";
    std::string cmd = "xargs -P " + std::to_string(Jobs()) + " -I{} sh -c 'b=$(basename \"{}\"); qpdf --json=2 --json-stream-data=file "
                      "--json-stream-prefix=\"" + Dir + "/$b.s\" --decode-level=" + level + " \"{}\" \"" + Dir +
                      "/$b.json\" >/dev/null 2>&1 || true' < \"" + list + "\"";
    RunCommand(cmd);

    for (const auto& pdf : Pdfs) {
        JsonValue root;
        try {
            root = ParseJson(ReadText(Dir + "/" + BaseName(pdf) + ".json"));
        } catch (const std::exception&) {
            continue;  // qpdf could not read the file
        }
        const JsonValue& objects = root["qpdf"][1];
        auto& streams = result[pdf];
        for (const auto& [key, obj] : objects.members) {
            const JsonValue& stream = obj["stream"];
            if (stream.kind != JsonValue::Object)
                continue;
            PdfStream s;
            s.key = key;
            s.dict = stream["dict"];
            s.dataFile = stream["datafile"].text;
            // An indirect /DecodeParms is resolved in place.
            auto parms = s.dict.members.find("/DecodeParms");
            if (parms != s.dict.members.end() && parms->second.kind == JsonValue::String)
                parms->second = objects["obj:" + parms->second.text]["value"];
            streams.push_back(std::move(s));
        }
    }
    return result;
}

} // namespace qvtest

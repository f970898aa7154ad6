// Tokens and bytes per second of the lexer and the parser over the content streams of the corpus,
// and of a whole-file scan (the way a repair scan walks a file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/MemoryStream.h"
#include "core/PDDictionary.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"

using namespace qv;

namespace {

std::string CorpusFiles()
{
    if (const char* env = std::getenv("QV_CORPUS_DIR"))
        return std::string(env) + "/files";
    return std::string(QV_CORPUS_DIR) + "/files";
}

std::vector<Bytes> ReadFiles()
{
    std::vector<Bytes> files;
    const std::string dir = CorpusFiles();
    DIR* d = opendir(dir.c_str());
    if (!d)
        return files;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0)
            continue;
        TMemoryStream m;
        m.LoadFromFile(dir + "/" + name);
        files.push_back(m.Data());
    }
    closedir(d);
    return files;
}

// zlib's inflate, so that the set of streams does not depend on which filters are built.
bool Inflate(const Bytes& In, Bytes& Out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(In.data());
    z.avail_in = static_cast<uInt>(In.size());
    uint8_t buf[65536];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        Out.insert(Out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK && Out.size() < (64u << 20));
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

TqvMemoryStream* Over(TMemoryStream& Store)
{
    return new TqvMemoryStream(&Store, 0, static_cast<uint64_t>(Store.GetSize()), false, false);
}

// Page content: streams without /Type and /Subtype, unfiltered or Flate only.
// Owned for the whole run and freed at exit, so leak checking stays quiet.
using TStore = std::vector<std::unique_ptr<TMemoryStream>>;

const TStore& ContentStreams()
{
    static TStore streams = [] {
        TStore out;
        for (Bytes& file : ReadFiles()) {
            TMemoryStream store(std::move(file));
            TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(Over(store), true), true);
            for (;;) {
                auto obj = parser.GetObject();
                if (obj->IsEOF())
                    break;
                if (!obj->IsStream())
                    continue;
                auto* s = static_cast<TqvPDStream*>(obj.get());
                TqvPDDictionary* dict = s->Dict();
                if (!dict || dict->LookUp("Type") || dict->LookUp("Subtype") || dict->LookUp("Length1"))
                    continue;
                std::vector<AnsiString> names;
                if (!TqvPDFilterManager::GetFilterNames(dict, names) || names.size() > 1 ||
                    (names.size() == 1 && names[0] != "FlateDecode"))
                    continue;
                Bytes raw = s->ReadEncoded(), data;
                if (names.empty())
                    data = raw;
                else if (!Inflate(raw, data))
                    continue;
                out.push_back(std::make_unique<TMemoryStream>(std::move(data)));
            }
        }
        return out;
    }();
    return streams;
}

void BM_LexContentStreams(benchmark::State& state)
{
    const auto& streams = ContentStreams();
    int64_t tokens = 0, bytes = 0;
    for (auto _ : state) {
        for (const auto& s : streams) {
            TqvPDLexer lexer(Over(*s), true);
            for (auto t = lexer.GetObject(); !t->IsEOF(); t = lexer.GetObject())
                ++tokens;
            bytes += s->GetSize();
        }
    }
    state.SetItemsProcessed(tokens);
    state.SetBytesProcessed(bytes);
    state.counters["streams"] = static_cast<double>(streams.size());
}
BENCHMARK(BM_LexContentStreams)->Unit(benchmark::kMillisecond);

void BM_ParseContentStreams(benchmark::State& state)
{
    const auto& streams = ContentStreams();
    int64_t objects = 0, bytes = 0;
    for (auto _ : state) {
        for (const auto& s : streams) {
            TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(Over(*s), true), false);
            for (auto o = parser.GetObject(); !o->IsEOF(); o = parser.GetObject())
                ++objects;
            bytes += s->GetSize();
        }
    }
    state.SetItemsProcessed(objects);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ParseContentStreams)->Unit(benchmark::kMillisecond);

// Every object of every corpus file, stream data stepped over by its length.
void BM_ScanFiles(benchmark::State& state)
{
    static TStore files = [] {
        TStore out;
        for (Bytes& f : ReadFiles())
            out.push_back(std::make_unique<TMemoryStream>(std::move(f)));
        return out;
    }();
    int64_t objects = 0, bytes = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(Over(*f), true), true);
            for (auto o = parser.GetObject(); !o->IsEOF(); o = parser.GetObject())
                ++objects;
            bytes += f->GetSize();
        }
    }
    state.SetItemsProcessed(objects);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ScanFiles)->Unit(benchmark::kMillisecond);

} // namespace

#include "support/FontSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"

namespace qvtest {

namespace {

std::string Base(const std::string& Path)
{
    return std::filesystem::path(Path).filename().string();
}

std::string Slurp(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the references of /ToUnicode entries and of the /Encoding of Type0 fonts.
void CollectCMapRefs(const JsonValue& V, std::map<std::string, std::string>& Refs)
{
    if (V.kind == JsonValue::Object) {
        auto isRef = [](const JsonValue& J) {
            return J.kind == JsonValue::String && J.text.size() > 2 && J.text.ends_with(" R");
        };
        const JsonValue& toUnicode = V["/ToUnicode"];
        if (isRef(toUnicode))
            Refs.emplace(toUnicode.text, "ToUnicode");
        const JsonValue& subtype = V["/Subtype"];
        const JsonValue& encoding = V["/Encoding"];
        if (subtype.kind == JsonValue::String && subtype.text == "/Type0" && isRef(encoding))
            Refs.emplace(encoding.text, "Encoding");
        for (const auto& [key, member] : V.members)
            CollectCMapRefs(member, Refs);
    } else if (V.kind == JsonValue::Array) {
        for (const auto& item : V.items)
            CollectCMapRefs(item, Refs);
    }
}

} // namespace

std::vector<CorpusCMap> ExtractCorpusCMaps(const std::string& Dir)
{
    std::vector<std::string> pdfs;
    for (const auto& row : ReadManifest())
        if (row.password.empty() && row.file.rfind("files/", 0) == 0)
            pdfs.push_back(CorpusFile(row.file));

    const std::string list = Dir + "/pdfs.txt";
    {
        std::ofstream out(list);
        for (const auto& p : pdfs)
            out << p << "\n";
    }
    RunCommand("xargs -P " + std::to_string(Jobs()) + " -I{} sh -c 'qpdf --json=2 --json-stream-data=none \"{}\" \"" + Dir +
               "/$(basename \"{}\").json\" >/dev/null 2>&1 || true' < \"" + list + "\"");

    std::vector<CorpusCMap> result;
    std::ofstream jobs(Dir + "/jobs.txt");
    for (const auto& pdf : pdfs) {
        JsonValue root;
        try {
            root = ParseJson(Slurp(Dir + "/" + Base(pdf) + ".json"));
        } catch (const std::exception&) {
            continue;  // qpdf could not read the file
        }
        const JsonValue& objects = root["qpdf"][1];
        std::map<std::string, std::string> refs;
        for (const auto& [key, obj] : objects.members) {
            CollectCMapRefs(obj["value"], refs);
            CollectCMapRefs(obj["stream"]["dict"], refs);
        }
        for (const auto& [ref, role] : refs) {
            const std::string key = "obj:" + ref;
            if (objects[key]["stream"].kind != JsonValue::Object)
                continue;
            CorpusCMap c{pdf, key, role, {}};
            const std::string out = Dir + "/" + Base(pdf) + "." + std::to_string(result.size()) + ".cmap";
            jobs << pdf << "\n" << ref.substr(0, ref.find(' ')) << "\n" << out << "\n";
            result.push_back(std::move(c));
        }
    }
    jobs.close();
    RunCommand("xargs -P " + std::to_string(Jobs()) + " -n 3 -d '\\n' sh -c 'qpdf --show-object=\"$1\" --filtered-stream-data \"$0\" "
               "> \"$2\" 2>/dev/null || true' < \"" + Dir + "/jobs.txt\"");
    for (size_t i = 0; i < result.size(); ++i) {
        const std::string out = Dir + "/" + Base(result[i].pdf) + "." + std::to_string(i) + ".cmap";
        const std::string data = Slurp(out);
        result[i].data.assign(data.begin(), data.end());
    }
    return result;
}

std::string PredefinedCMapDir()
{
    std::string dir = "/usr/share/poppler/cMap";
    if (const char* env = std::getenv("QV_CMAP_DIR"))
        dir = env;
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

std::string FindPredefinedCMap(const std::string& Name)
{
    const std::string dir = PredefinedCMapDir();
    if (dir.empty())
        return {};
    if (std::filesystem::is_regular_file(dir + "/" + Name))
        return dir + "/" + Name;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_directory() && std::filesystem::is_regular_file(entry.path() / Name))
            return (entry.path() / Name).string();
    return {};
}

std::string Type1FontStream(const std::string& Program)
{
    size_t clear = Program.find("eexec");
    size_t zeros = Program.size();
    if (clear == std::string::npos) {
        clear = Program.size();
    } else {
        clear += 5;
        while (clear < Program.size() && (Program[clear] == '\r' || Program[clear] == '\n'))
            ++clear;
        zeros = std::min(Program.find(std::string(64, '0'), clear), Program.size());
    }
    return "<< /Length " + std::to_string(Program.size()) + " /Length1 " + std::to_string(clear) + " /Length2 " +
           std::to_string(zeros - clear) + " /Length3 " + std::to_string(Program.size() - zeros) + " >>\nstream\n" +
           Program + "\nendstream";
}

} // namespace qvtest

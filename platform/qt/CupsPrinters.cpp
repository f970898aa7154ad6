// The CUPS side of the printer layer, over libcups when the build found it.
#include "platform/qt/CupsPrinters.h"

#include <charconv>

#ifdef QV_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace qv {

namespace {

// The whole text must be one decimal number that fits an int: "12" passes, while "", " 5" and
// "12a" fail. Value may already be changed on failure, as "12a" stores 12 first, so callers test
// the result.
bool ParseInt(const std::string& Text, int& Value)
{
    const char* end = Text.data() + Text.size();
    const auto r = std::from_chars(Text.data(), end, Value);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

// Works on the map alone and needs no libcups. A missing attribute leaves its feature at the
// default.
TCupsFeatures CupsFeatures(const TCupsAttributes& Attributes)
{
    TCupsFeatures features;
    if (auto it = Attributes.find("orientation-requested-supported"); it != Attributes.end())
        for (const std::string& v : it->second) {
            int n = 0;
            if (ParseInt(v, n) && (n == kIppLandscape || n == kIppReverseLandscape))
                features.Landscape = true;
        }
    if (auto it = Attributes.find("media-source-supported"); it != Attributes.end())
        features.BinNames = it->second;
    if (auto it = Attributes.find("print-quality-supported"); it != Attributes.end())
        for (const std::string& v : it->second) {
            int n = 0;
            if (ParseInt(v, n))
                features.Qualities.push_back(n);
        }
    return features;
}

#ifdef QV_HAVE_CUPS

namespace {

// Owns the destination found for a queue and frees it on every way out of the scope. Copying is
// disabled because two owners would free it twice. Dest is null when the lookup fails, so it is
// tested before use.
struct TDest {
    cups_dest_t* Dest = nullptr;
    explicit TDest(const std::string& Queue) : Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, Queue.c_str(), nullptr)) {}
    ~TDest()
    {
        if (Dest)
            cupsFreeDests(1, Dest);
    }
    TDest(const TDest&) = delete;
    TDest& operator=(const TDest&) = delete;
};

} // namespace

bool HaveCups()
{
    return true;
}

TCupsAttributes ReadCupsAttributes(const std::string& Queue)
{
    TCupsAttributes result;
    if (Queue.empty())
        return result;
    TDest dest(Queue);
    if (!dest.Dest)
        return result;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.Dest);
    if (!info)
        return result;
    // cupsFindDestSupported takes the plain option name. The suffix is added for the map key,
    // because CupsFeatures looks the values up under the full attribute name.
    for (const char* option : {"orientation-requested", "media-source", "print-quality"}) {
        ipp_attribute_t* attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.Dest, info, option);
        if (!attr)
            continue;
        std::vector<std::string>& values = result[std::string(option) + "-supported"];
        const int count = ippGetCount(attr);
        const ipp_tag_t tag = ippGetValueTag(attr);
        for (int i = 0; i < count; ++i) {
            // Numbers are stored as decimal text that CupsFeatures parses back, so landscape
            // travels as "4". Other values are taken as strings, and those without one are
            // skipped.
            if (tag == IPP_TAG_ENUM || tag == IPP_TAG_INTEGER) {
                values.push_back(std::to_string(ippGetInteger(attr, i)));
            } else if (const char* s = ippGetString(attr, i, nullptr)) {
                values.emplace_back(s);
            }
        }
    }
    // The attributes found above belong to info, so it is freed after the loop has copied their
    // values.
    cupsFreeDestInfo(info);
    return result;
}

void CupsQueueNames(const std::string& Queue, std::string& Driver, std::string& Port)
{
    // Cleared before the lookup, so an unknown queue leaves both empty instead of keeping the
    // caller's old text.
    Driver.clear();
    Port.clear();
    TDest dest(Queue);
    if (!dest.Dest)
        return;
    // The option text belongs to the destination; assigning it to the string copies it before dest
    // is released.
    if (const char* v = cupsGetOption("printer-make-and-model", dest.Dest->num_options, dest.Dest->options))
        Driver = v;
    if (const char* v = cupsGetOption("device-uri", dest.Dest->num_options, dest.Dest->options))
        Port = v;
}

int CupsPrintFile(const std::string& Queue, const std::string& FileName, const std::string& Title,
                  const std::vector<std::pair<std::string, std::string>>& Options, std::string& Error)
{
    cups_option_t* options = nullptr;
    int count = 0;
    // cupsAddOption may move the array and returns the new count, so both are carried from call to
    // call. A repeated name replaces the earlier value and leaves the count as it was.
    for (const auto& [name, value] : Options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    const int job = cupsPrintFile(Queue.c_str(), FileName.c_str(), Title.c_str(), count, options);
    cupsFreeOptions(count, options);
    // Job ids start above 0, so 0 marks failure. Error is left untouched on success.
    if (job == 0)
        Error = cupsLastErrorString() ? cupsLastErrorString() : "CUPS refused the job";
    return job;
}

#else

bool HaveCups()
{
    return false;
}

TCupsAttributes ReadCupsAttributes(const std::string&)
{
    return {};
}

void CupsQueueNames(const std::string&, std::string& Driver, std::string& Port)
{
    Driver.clear();
    Port.clear();
}

// Fails the way a refused job does, with 0 and a message, so callers need no separate case for a
// build without libcups.
int CupsPrintFile(const std::string&, const std::string&, const std::string&,
                  const std::vector<std::pair<std::string, std::string>>&, std::string& Error)
{
    Error = "printing through CUPS is not built in";
    return 0;
}

#endif

} // namespace qv

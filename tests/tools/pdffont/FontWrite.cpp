#include "tests/tools/pdffont/FontWrite.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace qvtool {

void SplitFontFile(const std::string& Arg, std::string& File, int& Index)
{
    File = Arg;
    Index = 0;
    const size_t colon = Arg.rfind(':');
    if (colon == std::string::npos || colon + 1 >= Arg.size())
        return;
    for (size_t i = colon + 1; i < Arg.size(); ++i)
        if (Arg[i] < '0' || Arg[i] > '9')
            return;
    struct stat st {};
    // A file whose own name ends in ":digits" keeps its name.
    if (stat(Arg.c_str(), &st) == 0)
        return;
    File = Arg.substr(0, colon);
    Index = std::atoi(Arg.c_str() + colon + 1);
}

int WriteFonts(const std::vector<std::string>& Args)
{
    std::printf("{\"ok\": false, \"error\": \"not built yet\"}\n");
    return 1;
}

} // namespace qvtool

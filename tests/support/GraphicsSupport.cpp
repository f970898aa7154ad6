#include "support/GraphicsSupport.h"

#include "graphics/PDColorSpace.h"

using namespace qv;

namespace qvtest {

TqvPDBaseObject* TGraphicsDoc::Kept(const std::string& Text)
{
    FKept.push_back(Direct(Text));
    return FKept.back().get();
}

std::unique_ptr<TqvPDColorSpace> TGraphicsDoc::Space(const std::string& Text, const AnsiString& Tag)
{
    return TqvPDColorSpace::MakeColorSpace(Kept(Text), Tag);
}

TqvColor ColorOf(std::initializer_list<double> Comps)
{
    TqvColor c;
    int i = 0;
    for (double v : Comps)
        c.Comps[i++] = DoubleToColorComp(v);
    return c;
}

TqvColor RawColor(std::initializer_list<int64_t> Comps)
{
    TqvColor c;
    int i = 0;
    for (int64_t v : Comps)
        c.Comps[i++] = v;
    return c;
}

} // namespace qvtest

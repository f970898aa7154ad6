#include "support/DocumentSupport.h"

#include "graphics/PDPage.h"

using namespace qv;

namespace qvtest {

int PageNumberOf(TqvPDElement* APage)
{
    auto* page = dynamic_cast<TqvPDPage*>(APage);
    return page ? page->GetPageNum() : 0;
}

} // namespace qvtest

#include "graphics/PDContentStream.h"

namespace qv {

TqvPDContentStream::TqvPDContentStream(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDContentStream::~TqvPDContentStream() = default;

std::unique_ptr<TqvPDContentStream> TqvPDContentStream::Clone() const
{
    return std::make_unique<TqvPDContentStream>(FParentDoc, FParentElement, FBaseObject);
}

} // namespace qv

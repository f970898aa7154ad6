// The element over one content stream of a page. Parsing and interpreting its operators come
// with the graphics model; page editing needs the element itself.
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

class TqvPDContentStream : public TqvPDElement {
public:
    // ABaseObject is the stream object (belongs to the document); AParentElement the page.
    TqvPDContentStream(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDContentStream() override;

    // A new element over the same stream object, document and parent element.
    std::unique_ptr<TqvPDContentStream> Clone() const;
};

} // namespace qv

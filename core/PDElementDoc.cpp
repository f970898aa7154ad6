#include "core/PDElementDoc.h"

#include "core/PDBaseObject.h"
#include "fonts/FontProgramCache.h"
#include "graphics/DecodedImageCache.h"

namespace qv {

TqvPDElementDoc::TqvPDElementDoc() = default;
TqvPDElementDoc::~TqvPDElementDoc() = default;

TqvFontProgramCache& TqvPDElementDoc::FontPrograms()
{
    if (!FFontPrograms)
        FFontPrograms = std::make_unique<TqvFontProgramCache>();
    return *FFontPrograms;
}

void TqvPDElementDoc::ForgetFontPrograms()
{
    if (FFontPrograms)
        FFontPrograms->Clear();
}

TqvDecodedImageCache& TqvPDElementDoc::DecodedImages()
{
    if (!FDecodedImages)
        FDecodedImages = std::make_unique<TqvDecodedImageCache>();
    return *FDecodedImages;
}

void TqvPDElementDoc::ForgetDecodedImages()
{
    if (FDecodedImages)
        FDecodedImages->Clear();
}

TqvPDBaseObject* TqvPDElementDoc::AddNewObject(std::unique_ptr<TqvPDBaseObject> AObject)
{
    const uint32_t number = GetLastObjectNumber() + 1;
    SetLastObjectNumber(number);
    AObject->SetObjNumber(number);
    AObject->SetGenNumber(0);
    TqvPDBaseObject* raw = AObject.get();
    AddToCollection(std::move(AObject));
    return raw;
}

bool TqvPDElementDoc::IsFailedImage(TqvObjNum ANumber, TqvGenNum AGeneration) const
{
    return FFailedImages.count({ANumber.Value, AGeneration.Value}) > 0;
}

void TqvPDElementDoc::NoteFailedImage(TqvObjNum ANumber, TqvGenNum AGeneration)
{
    if (FFailedImages.size() < kMaxFailedImages)
        FFailedImages.insert({ANumber.Value, AGeneration.Value});
}

} // namespace qv

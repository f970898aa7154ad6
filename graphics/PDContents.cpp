/*
 * Works on a page's /Contents value in two separate ways. For access and editing, a list of stream
 * elements is built on first use, and adding a stream changes the array and that list together, so
 * the list must exist before the array is changed. For drawing, the list is not used: an array's
 * streams are read afresh, joined in memory and interpreted between the device's page start and
 * end. Both paths start from the base object, which is switched whenever a new array takes the old
 * value's place.
 */
#include "graphics/PDContents.h"

#include <algorithm>
#include <cmath>

#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDElementDoc.h"
#include "core/PDDictionary.h"
#include "core/MemoryStream.h"
#include "core/PDIndirectRef.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

// Builds the reference from the object and generation numbers, so the object must already have
// been registered in the document.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

} // namespace

TqvPDContents::TqvPDContents(TqvPDElementDoc* AParentDoc, TqvPDPage* APage, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, APage, ABaseObject), FPage(APage)
{
}

// Defaulted here and not in the header, because the unique_ptr members need the complete stream
// types to delete them, and the header only declares those.
TqvPDContents::~TqvPDContents() = default;

// Counts array entries whether or not they are streams, so an index below this count can still
// give nullptr from GetContentStream.
int TqvPDContents::GetStreamCount()
{
    if (FBaseObject && FBaseObject->IsArray())
        return static_cast<TqvPDArray*>(FBaseObject)->GetLength();
    return FBaseObject && FBaseObject->IsStream() ? 1 : 0;
}

// Entries that are not streams get a null placeholder, which keeps list and array indexes equal:
// for stream, number, stream the list is element, nullptr, element. Clearing the list destroys its
// elements, so callers run this only while FListBuilt is false.
void TqvPDContents::BuildList()
{
    FListBuilt = true;
    FStreams.clear();
    auto add = [this](TqvPDBaseObject* Obj) {
        FStreams.push_back(Obj && Obj->IsStream() ? std::make_unique<TqvPDContentStream>(FParentDoc, FPage, Obj)
                                                  : nullptr);
    };
    if (FBaseObject && FBaseObject->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(FBaseObject);
        for (int i = 0; i < array->GetLength(); ++i)
            add(array->Get(i));
    } else if (FBaseObject && FBaseObject->IsStream())
        add(FBaseObject);
}

// The element stays owned by FStreams; callers must not delete it.
TqvPDContentStream* TqvPDContents::GetContentStream(int Index)
{
    if (!FListBuilt)
        BuildList();
    if (Index < 0 || static_cast<size_t>(Index) >= FStreams.size())
        return nullptr;
    return FStreams[static_cast<size_t>(Index)].get();
}

TqvPDArray* TqvPDContents::EnsureArray()
{
    if (FBaseObject && FBaseObject->IsArray())
        return static_cast<TqvPDArray*>(FBaseObject);
    TqvPDDictionary* page = FPage ? FPage->PageDict() : nullptr;
    if (!page || !FParentDoc)
        return nullptr;
    // The list has to be built while FBaseObject is still the single stream, so that its element
    // exists and can be moved to the clone below.
    if (!FListBuilt)
        BuildList();
    auto array = std::make_unique<TqvPDArray>(page->GetParentDoc());
    if (FBaseObject && FBaseObject->IsStream()) {
        TqvPDBaseObject* single = FBaseObject;
        // A stream held directly in the page (not allowed, but seen) becomes an object of its own
        // so that the array can refer to it.
        if (single->IsDirect()) {
            single = FParentDoc->AddNewObject(single->Clone());
            if (!FStreams.empty() && FStreams[0])
                FStreams[0]->SetBaseObject(single);
        }
        array->Add(RefTo(single));
    }
    // Registering the array comes before RefTo, which needs its object number.
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(array));
    page->SetKeyValue("Contents", RefTo(added));
    page->SetIsChanged(true);
    // Later calls now find an array at the first test and make no second one.
    FBaseObject = added;
    return static_cast<TqvPDArray*>(added);
}

// Whether the array is really shared is not checked; that is the caller's decision. The old array
// is only read, so other pages that refer to it keep their contents.
void TqvPDContents::MakeOwnArray()
{
    TqvPDDictionary* page = FPage ? FPage->PageDict() : nullptr;
    if (!FBaseObject || !FBaseObject->IsArray() || !page || !FParentDoc)
        return;
    if (!FListBuilt)
        BuildList();
    auto* shared = static_cast<TqvPDArray*>(FBaseObject);
    auto array = std::make_unique<TqvPDArray>(page->GetParentDoc());
    for (int i = 0; i < shared->GetLength(); ++i)
        if (TqvPDBaseObject* entry = shared->GetRefObj(i))
            array->Add(entry->AssignedCopy(page->GetParentDoc()));
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(array));
    page->SetKeyValue("Contents", RefTo(added));
    page->SetIsChanged(true);
    FBaseObject = added;
}

bool TqvPDContents::AddStream(std::unique_ptr<TqvPDContentStream> Stream, bool AtFirst, int AtIndex)
{
    // The raw pointer is taken now because Stream is moved into the list at the end. On a false
    // return the element is destroyed with the parameter.
    TqvPDBaseObject* obj = Stream ? Stream->GetBaseObject() : nullptr;
    if (!obj || !obj->IsStream() || obj->IsDirect())
        return false;
    TqvPDArray* array = EnsureArray();
    if (!array)
        return false;
    // Built before the insertion; a list built afterwards would already hold the new stream, and
    // it would then be entered twice.
    if (!FListBuilt)
        BuildList();
    const int length = array->GetLength();
    // AtIndex wins over AtFirst when it is not negative. With three entries, AtIndex 7 becomes 3
    // and appends, while AtIndex 1 inserts before the second entry.
    int at = AtIndex >= 0 ? std::min(AtIndex, length) : (AtFirst ? 0 : length);
    if (at >= length)
        array->Add(RefTo(obj));
    else
        array->Insert(RefTo(obj), at);
    array->SetIsChanged(true);
    if (TqvPDDictionary* page = FPage ? FPage->PageDict() : nullptr)
        page->SetIsChanged(true);
    // The list follows the array; entries that were not streams keep their places.
    const size_t listAt = std::min(static_cast<size_t>(at), FStreams.size());
    FStreams.insert(FStreams.begin() + static_cast<std::ptrdiff_t>(listAt), std::move(Stream));
    return true;
}

std::unique_ptr<TqvPDContentStream> TqvPDContents::MakeDisplayStream(std::vector<std::string>& ACut)
{
    // Anything but an array is interpreted as it is: a damaged entry still gives a blank page.
    if (!FBaseObject || !FBaseObject->IsArray())
        return std::make_unique<TqvPDContentStream>(FParentDoc, this, FBaseObject);
    auto* array = static_cast<TqvPDArray*>(FBaseObject);
    Bytes joined;
    // Each stream is read up to the file's content bound, all of them together up to
    // kMaxJoinedBytes; a byte past a stream's room tells that it was cut.
    const uint64_t bound = ContentBytesBound(FParentDoc ? FParentDoc->GetBaseDoc() : nullptr);
    for (int i = 0; i < array->GetLength() && joined.size() < kMaxJoinedBytes; ++i) {
        TqvPDBaseObject* obj = array->Get(i);
        if (!obj || !obj->IsStream())
            continue;
        // The loop condition keeps the subtraction above zero. With 10 bytes left and a larger
        // bound, room is 10 and 11 are asked for; if 11 arrive, one is dropped and a note is made.
        // The space then takes joined one byte past the cap, which ends the loop.
        const uint64_t room = std::min(bound, kMaxJoinedBytes - joined.size());
        Bytes data = static_cast<TqvPDStream*>(obj)->ReadAll(room + 1);
        if (data.size() > room) {
            data.resize(room);
            ACut.push_back(TqvPDContentStream::CutNote(obj, room));
        }
        joined.insert(joined.end(), data.begin(), data.end());
        joined.push_back(' ');
    }
    // Taken before the move, after which joined no longer has a dependable size.
    const uint64_t size = joined.size();
    auto* store = new TMemoryStream(std::move(joined));
    auto* data = new TqvMemoryStream(store, 0, size, true, true);
    // The content stream gets only a raw pointer, so the joined stream is kept here until this
    // object is destroyed. Growth of the vector moves the unique_ptrs, not the streams they point
    // to.
    FCSObjList.push_back(std::make_unique<TqvPDStream>(data, std::make_unique<TqvPDDictionary>(nullptr)));
    return std::make_unique<TqvPDContentStream>(FParentDoc, this, FCSObjList.back().get());
}

void TqvPDContents::Display(TqvPDExportDevice* ExportDev, double hDPI, double vDPI, int PageNum, int Rotate,
                            const TqvPDRect& Box, const TqvPDRect* CropBox, bool RenderAnnots, bool Printing)
{
    if (!ExportDev)
        return;
    std::vector<std::string> cut;
    std::unique_ptr<TqvPDContentStream> stream = MakeDisplayStream(cut);
    auto* state = new TqvPDState(hDPI, vDPI, Rotate, CropBox);
    stream->SetState(state);
    ExportDev->StartPage(PageNum, state);
    for (const std::string& note : cut)
        ExportDev->NoteDamage(note);
    try {
        // A box with a non-finite edge, or with no width or height, sets no clip and the page is
        // drawn without one. Edges are compared for inequality only, so a box with swapped sides
        // still clips.
        if (CropBox && std::isfinite(CropBox->GetLeft()) && std::isfinite(CropBox->GetTop()) &&
            std::isfinite(CropBox->GetRight()) && std::isfinite(CropBox->GetBottom()) &&
            CropBox->GetLeft() != CropBox->GetRight() && CropBox->GetTop() != CropBox->GetBottom()) {
            state->MoveTo(CropBox->GetLeft(), CropBox->GetTop());
            state->LineTo(CropBox->GetRight(), CropBox->GetTop());
            state->LineTo(CropBox->GetRight(), CropBox->GetBottom());
            state->LineTo(CropBox->GetLeft(), CropBox->GetBottom());
            state->ClosePath();
            ExportDev->Clip(state);
            // The clip path must not remain as the start of the first path in the contents.
            state->ClearPath();
        }
        // Saved after the clip, so that the matching restore goes back to the clipped page and not
        // to a point before it.
        ExportDev->SaveState(state);
        const std::unique_ptr<TqvPDRect> crop = (CropBox ? CropBox : &Box)->Clone();
        stream->Display(ExportDev, hDPI, vDPI, PageNum, Rotate, Box, *crop);
        // The state is asked for again from the stream, not taken from the pointer set before
        // interpretation.
        ExportDev->RestoreState(stream->GetState());
        // Appearances are placed in the page's own initial space.
        const TqvPDState annotState(hDPI, vDPI, Rotate, CropBox ? CropBox : &Box);
        if (FPage && RenderAnnots)
            FPage->RenderAnnots(ExportDev, annotState, Printing);
        else if (FPage)
            FPage->RenderSign(ExportDev, annotState);
    } catch (...) {
        // The device gets its page end before the exception goes on to the caller. The normal call
        // stands outside the try block, so a failure there does not lead to a second one.
        ExportDev->EndPage();
        throw;
    }
    ExportDev->EndPage();
}

} // namespace qv

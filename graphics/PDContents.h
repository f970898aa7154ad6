// The element over a page's /Contents: a single stream or an array of streams. It lists the
// content streams and adds new ones, turning a single stream into an array when needed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/BoundedStream.h"
#include "core/PDElement.h"

namespace qv {

class TqvPDArray;
class TqvPDContentStream;
class TqvPDExportDevice;
class TqvPDPage;
class TqvPDRect;
class TqvPDStream;

class TqvPDContents : public TqvPDElement {
public:
    // ABaseObject is the value of the page's /Contents (nullptr for a page without contents:
    // the first AddStream then makes the array).
    TqvPDContents(TqvPDElementDoc* AParentDoc, TqvPDPage* APage, TqvPDBaseObject* ABaseObject);
    ~TqvPDContents() override;

    // The length of the /Contents array, 1 for a single stream, 0 without contents.
    int GetStreamCount();
    // Content stream Index (0-based); nullptr past the end or where the entry is no stream.
    TqvPDContentStream* GetContentStream(int Index);

    // Adds a reference to the element's stream object: first (AtFirst with AtIndex -1), last
    // (not AtFirst, AtIndex -1) or at AtIndex (clamped to the array), and takes the element
    // over. A single stream is first replaced by a new indirect two-element array that the page's
    // /Contents refers to. A stream object that is not indirect cannot be referred to and is not
    // added (false).
    bool AddStream(std::unique_ptr<TqvPDContentStream> Stream, bool AtFirst, int AtIndex);

    // Interprets the page's contents on ExportDev: a new state for the page box, StartPage, the
    // clip to the page box, SaveState, the joined contents, RestoreState, the annotation pass
    // (all annotations as on screen or, Printing, as on paper; without RenderAnnots the
    // signature fields alone), EndPage. EndPage is reported whatever happens; failures inside
    // the contents end only the contents.
    void Display(TqvPDExportDevice* ExportDev, double hDPI, double vDPI, int PageNum, int Rotate,
                 const TqvPDRect& Box, const TqvPDRect* CropBox, bool RenderAnnots, bool Printing = false);

    // Decoded bytes joined for display are capped here (and by the file's content bound); the
    // rest of the contents is left out.
    static constexpr uint64_t kMaxJoinedBytes = kMaxContentBytes;

    // Replaces an array that another page shares by a new indirect array of the same entries,
    // which the page's /Contents then refers to; nothing for a single stream or no contents.
    void MakeOwnArray();

private:
    void BuildList();
    // The /Contents array, made (indirect, referred to by the page) when the page has a single
    // stream or none.
    TqvPDArray* EnsureArray();

    // The interpreter for display: over the single stream, or over the array's streams joined
    // into one in memory, each followed by a space so that tokens cannot run together. ACut gets
    // a note for each stream cut at its bound.
    std::unique_ptr<TqvPDContentStream> MakeDisplayStream(std::vector<std::string>& ACut);

    TqvPDPage* FPage;
    bool FListBuilt = false;
    std::vector<std::unique_ptr<TqvPDContentStream>> FStreams;
    // Streams made in memory for display.
    std::vector<std::unique_ptr<TqvPDStream>> FCSObjList;
};

} // namespace qv

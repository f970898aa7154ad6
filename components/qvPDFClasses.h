// The root of the document components: the fixed banner and version every component shows.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvPDFBaseComponent : public TqvObject {
public:
    static constexpr const char* kAbout = "velquor PDF toolkit - document components";
    static constexpr const char* kVersion = "5.0.0.779";

    AnsiString GetAbout() const { return kAbout; }
    // Stored forms write these back; the fixed texts stay.
    void SetAbout(const AnsiString&) {}
    AnsiString GetVersion() const { return kVersion; }
    void SetVersion(const AnsiString&) {}
};

// ---- Page elements ----

enum TqvPDFElementType { etText, etImage, etPath, etFormField };
// Accepted and kept; the elements come out the same for every type.
enum TqvPDFTextType { ttChar, ttWord, ttLine };

// A set of element types (element i in bit i).
class TqvElementTypes {
public:
    constexpr TqvElementTypes() = default;
    constexpr TqvElementTypes(std::initializer_list<TqvPDFElementType> Items)
    {
        for (TqvPDFElementType t : Items)
            FBits = static_cast<uint8_t>(FBits | (1u << t));
    }
    constexpr bool Contains(TqvPDFElementType T) const { return (FBits >> T) & 1; }

private:
    uint8_t FBits = 0;
};

// One thing found on a page, positions in the unit asked for from the page's top-left corner.
class TqvPDFPageElement : public TqvObject {
public:
    explicit TqvPDFPageElement(TqvPDFElementType AType) : FElementType(AType) {}
    double GetX() const { return FX; }
    void SetX(double Value) { FX = Value; }
    double GetY() const { return FY; }
    void SetY(double Value) { FY = Value; }
    // Text elements; 0 for images.
    int GetPageNum() const { return FPageNum; }
    void SetPageNum(int Value) { FPageNum = Value; }
    // Text elements: the box, each side rounded.
    const TRect& GetRect() const { return FRect; }
    void SetRect(const TRect& Value) { FRect = Value; }
    TqvPDFElementType GetElementType() const { return FElementType; }

private:
    double FX = 0;
    double FY = 0;
    int FPageNum = 0;
    TRect FRect{};
    TqvPDFElementType FElementType;
};

class TqvPDFTextElement : public TqvPDFPageElement {
public:
    TqvPDFTextElement() : TqvPDFPageElement(etText) {}
    const WideString& GetText() const { return FText; }
    void SetText(const WideString& Value) { FText = Value; }

private:
    WideString FText;
};

class TqvPDFImageElement : public TqvPDFPageElement {
public:
    TqvPDFImageElement() : TqvPDFPageElement(etImage) {}
    // The stored JPEG data (isJPEG) or a Windows bitmap file of the decoded image.
    TMemoryStream* GetImage() const { return FImage.get(); }
    // Sample width and height, through the same unit conversion as the position.
    double GetWidth() const { return FWidth; }
    void SetWidth(double Value) { FWidth = Value; }
    double GetHeight() const { return FHeight; }
    void SetHeight(double Value) { FHeight = Value; }
    // Size on the page.
    double GetScaledWidth() const { return FScaledWidth; }
    void SetScaledWidth(double Value) { FScaledWidth = Value; }
    double GetScaledHeight() const { return FScaledHeight; }
    void SetScaledHeight(double Value) { FScaledHeight = Value; }
    bool GetisJPEG() const { return FIsJPEG; }
    void SetisJPEG(bool Value) { FIsJPEG = Value; }

private:
    std::unique_ptr<TMemoryStream> FImage = std::make_unique<TMemoryStream>();
    double FWidth = 0;
    double FHeight = 0;
    double FScaledHeight = 0;
    double FScaledWidth = 0;
    bool FIsJPEG = false;
};

// The receiver owns each element it is given.
using TqvEnumPageElementCallBack = std::function<void(TqvObject* Sender, std::unique_ptr<TqvPDFPageElement> PageElement,
                                                      TqvPDFElementType ElementType, int PageNumber)>;

// Elements in the order found; the list owns them.
class TqvPDFPageElementList {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // nullptr out of range.
    TqvPDFPageElement* GetItem(int Index) const
    {
        return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
    }
    void Add(std::unique_ptr<TqvPDFPageElement> Element) { FItems.push_back(std::move(Element)); }
    void Delete(int Index)
    {
        if (Index >= 0 && Index < GetCount())
            FItems.erase(FItems.begin() + Index);
    }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TqvPDFPageElement>> FItems;
};

} // namespace qv

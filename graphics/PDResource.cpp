#include "graphics/PDResource.h"

#include <chrono>
#include <mutex>
#include <random>
#include <string>

#include "core/PDDictionary.h"
#include "fonts/PDFont.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDForm.h"
#include "graphics/PDGState.h"
#include "graphics/PDXObject.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// The object listed last under Name (a dictionary lookup finds the last of equal keys too).
template <typename T> T* FindNamed(const TqvResourceList<T>& List, const AnsiString& Name)
{
    for (auto it = List.rbegin(); it != List.rend(); ++it)
        if (it->Name == Name)
            return it->Object.get();
    return nullptr;
}

template <typename T> T* At(const TqvResourceList<T>& List, int Index)
{
    return Index >= 0 && static_cast<size_t>(Index) < List.size() ? List[static_cast<size_t>(Index)].Object.get()
                                                                   : nullptr;
}

template <typename T> int Append(TqvResourceList<T>& List, std::unique_ptr<T> Object, AnsiString Name = {})
{
    List.push_back({std::move(Name), std::move(Object)});
    return static_cast<int>(List.size()) - 1;
}

// Each entry of Sub made by Make(key, resolved value); entries that yield nothing are left out.
template <typename T, typename TMake> void FillList(TqvPDDictionary* Sub, TqvResourceList<T>& List, TMake Make)
{
    for (int i = 0; Sub && i < Sub->GetLength(); ++i) {
        AnsiString key = Sub->GetKey(i);
        if (auto object = Make(key, Sub->GetValue(i)))
            Append(List, std::move(object), std::move(key));
    }
}

// One process-wide generator, seeded once from the clock.
uint32_t NextResourceNumber()
{
    static std::mutex lock;
    static std::minstd_rand generator(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0, 2147483646u)(generator));
}

} // namespace

TqvPDResource::TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDResource::~TqvPDResource() = default;

const char* TqvPDResource::KeyOf(TqvPDResourceType ResType)
{
    switch (ResType) {
    case resFont: return "Font";
    case resExtGState: return "ExtGState";
    case resColorSpace: return "ColorSpace";
    case resPattern: return "Pattern";
    case resShading: return "Shading";
    case resXObject: return "XObject";
    case resProperties: return "Properties";
    case resProcSet: return "ProcSet";
    }
    return "";
}

const char* TqvPDResource::PrefixOf(TqvPDResourceType ResourceType)
{
    switch (ResourceType) {
    case resExtGState: return "KXGS";
    case resColorSpace: return "KXCS";
    case resPattern: return "KXPtrn";
    case resShading: return "KXShd";
    case resXObject: return "KXXbj";
    case resFont: return "KXFnt";
    case resProcSet: return "KXProS";
    case resProperties: return "KXProp";
    }
    return "";
}

TqvPDDictionary* TqvPDResource::SubDict(TqvPDResourceType ResType) const
{
    if (!FBaseObject || !FBaseObject->IsDict())
        return nullptr;
    TqvPDBaseObject* sub = static_cast<TqvPDDictionary*>(FBaseObject)->LookUp(KeyOf(ResType));
    return sub && sub->IsDict() ? static_cast<TqvPDDictionary*>(sub) : nullptr;
}

std::vector<TqvPDResourceEntry> TqvPDResource::GetEntries(TqvPDResourceType ResType) const
{
    std::vector<TqvPDResourceEntry> out;
    TqvPDDictionary* sub = SubDict(ResType);
    if (!sub)
        return out;
    out.reserve(static_cast<size_t>(sub->GetLength()));
    for (int i = 0; i < sub->GetLength(); ++i)
        out.push_back({sub->GetKey(i), sub->GetValueRefObj(i)});
    return out;
}

// Building.

bool TqvPDResource::BuildFonts()
{
    if (!FCanFreeFont || FFontsBuilt)
        return true;
    TqvPDDictionary* sub = SubDict(resFont);
    if (!sub)
        return false;
    FFontsBuilt = true;
    FillList(sub, FOwnFonts, [this](const AnsiString& Key, TqvPDBaseObject* Value) {
        return TqvPDFont::MakeFont(FParentDoc, this, Key, Value);
    });
    return true;
}

bool TqvPDResource::BuildGStates()
{
    if (FGStatesBuilt)
        return true;
    TqvPDDictionary* sub = SubDict(resExtGState);
    if (!sub)
        return false;
    FGStatesBuilt = true;
    FillList(sub, FGStateList, [this](const AnsiString& Key, TqvPDBaseObject* Value) {
        return std::make_unique<TqvPDGState>(FParentDoc, this, Value, Key);
    });
    return true;
}

void TqvPDResource::BuildColorSpaces()
{
    if (FColorSpacesBuilt)
        return;
    FColorSpacesBuilt = true;
    FillList(SubDict(resColorSpace), FColorSpaceList, [](const AnsiString& Key, TqvPDBaseObject* Value) {
        return TqvPDColorSpace::MakeColorSpace(Value, Key);
    });
}

void TqvPDResource::BuildXObjects()
{
    if (FXObjectsBuilt)
        return;
    FXObjectsBuilt = true;
    FillList(SubDict(resXObject), FXObjectList, [this](const AnsiString& Key, TqvPDBaseObject* Value) {
        std::unique_ptr<TqvPDXObject> xobject = Value ? TqvPDXObject::MakeXObject(FParentDoc, this, Value, Key) : nullptr;
        // A form without resources of its own draws with those that list it.
        if (xobject && xobject->GetSubType() == xtForm && xobject->IsForm()) {
            auto* form = static_cast<TqvPDForm*>(xobject.get());
            if (!form->GetResources())
                form->SetResources(this);
        }
        return xobject;
    });
}

void TqvPDResource::BuildPatterns()
{
    if (FPatternsBuilt)
        return;
    FPatternsBuilt = true;
    FillList(SubDict(resPattern), FPatternList, [this](const AnsiString& Key, TqvPDBaseObject* Value) {
        return TqvPDPattern::MakePattern(FParentDoc, this, AnsiToWide(Key), Value);
    });
    FillList(SubDict(resShading), FShadingList, [this](const AnsiString& Key, TqvPDBaseObject* Value) {
        return TqvPDPattern::MakeShaddingPattern(FParentDoc, this, AnsiToWide(Key), Value);
    });
}

// Look-ups.

TqvPDFont* TqvPDResource::LookUpFont(const AnsiString& Name)
{
    if (!BuildFonts())
        return nullptr;
    TqvResourceFontList* fonts = Fonts();
    return fonts ? FindNamed(*fonts, Name) : nullptr;
}

TqvPDXObject* TqvPDResource::LookUpXObject(const AnsiString& Name)
{
    BuildXObjects();
    return FindNamed(FXObjectList, Name);
}

TqvPDColorSpace* TqvPDResource::LookUpColorSpace(const AnsiString& Name)
{
    BuildColorSpaces();
    return FindNamed(FColorSpaceList, Name);
}

TqvPDGState* TqvPDResource::LookUpGState(const AnsiString& Name)
{
    return BuildGStates() ? FindNamed(FGStateList, Name) : nullptr;
}

TqvPDPattern* TqvPDResource::LookUpPattern(const AnsiString& Name, TqvPatternType)
{
    BuildPatterns();
    if (TqvPDPattern* pattern = FindNamed(FPatternList, Name))
        return pattern;
    return FindNamed(FShadingList, Name);
}

// Lists by position.

TqvPDFont* TqvPDResource::GetFont(int Index)
{
    BuildFonts();
    TqvResourceFontList* fonts = Fonts();
    return fonts ? At(*fonts, Index) : nullptr;
}

TqvPDXObject* TqvPDResource::GetXObject(int Index)
{
    BuildXObjects();
    return At(FXObjectList, Index);
}

TqvPDGState* TqvPDResource::GetGState(int Index)
{
    BuildGStates();
    return At(FGStateList, Index);
}

TqvPDColorSpace* TqvPDResource::GetColorSpace(int Index)
{
    BuildColorSpaces();
    return At(FColorSpaceList, Index);
}

int TqvPDResource::GetFontCount()
{
    BuildFonts();
    TqvResourceFontList* fonts = Fonts();
    return fonts ? static_cast<int>(fonts->size()) : 0;
}

int TqvPDResource::GetXObjectCount()
{
    BuildXObjects();
    return static_cast<int>(FXObjectList.size());
}

int TqvPDResource::GetGStateCount()
{
    BuildGStates();
    return static_cast<int>(FGStateList.size());
}

int TqvPDResource::GetColorSpaceCount()
{
    BuildColorSpaces();
    return static_cast<int>(FColorSpaceList.size());
}

TqvResourceFontList* TqvPDResource::GetFontList()
{
    return GetFontCount() > 0 ? Fonts() : nullptr;
}

TqvPDFont* TqvPDResource::GetFontByName(const AnsiString& APostScriptName)
{
    if (!FBaseObject || GetFontCount() == 0)
        return nullptr;
    for (auto& font : *Fonts())
        if (font.Object && font.Object->GetName() == APostScriptName)
            return font.Object.get();
    return nullptr;
}

// Adding.

int TqvPDResource::AddFont(std::unique_ptr<TqvPDFont> AFont)
{
    BuildFonts();
    TqvResourceFontList* fonts = Fonts();
    if (!fonts) {
        // A borrowed list that went away: this object keeps its own again.
        FCanFreeFont = true;
        fonts = &FOwnFonts;
    }
    const AnsiString name = AFont ? AFont->GetTag() : AnsiString();
    return Append(*fonts, std::move(AFont), name);
}

int TqvPDResource::AddColorSpace(std::unique_ptr<TqvPDColorSpace> AColorSpace)
{
    BuildColorSpaces();
    const AnsiString name = AColorSpace ? AColorSpace->GetTagName() : AnsiString();
    return Append(FColorSpaceList, std::move(AColorSpace), name);
}

int TqvPDResource::AddExtGState(std::unique_ptr<TqvPDGState> AGState)
{
    BuildGStates();
    const AnsiString name = AGState ? AGState->GetTag() : AnsiString();
    return Append(FGStateList, std::move(AGState), name);
}

int TqvPDResource::AddXObject(std::unique_ptr<TqvPDXObject> AXObject)
{
    BuildXObjects();
    for (size_t i = 0; i < FXObjectList.size(); ++i)
        if (FXObjectList[i].Object.get() == AXObject.get()) {
            // Listed already: the list keeps owning it.
            (void)AXObject.release();
            return static_cast<int>(i);
        }
    const AnsiString name = AXObject ? AXObject->GetTagName() : AnsiString();
    return Append(FXObjectList, std::move(AXObject), name);
}

void TqvPDResource::SetFontResource(TqvResourceFontList* AFontList)
{
    if (AFontList == &FOwnFonts)
        return;
    FBorrowedFonts = AFontList;
    FCanFreeFont = AFontList == nullptr;
}

// Names and updates.

AnsiString TqvPDResource::GetResourceName(TqvPDResourceType ResourceType) const
{
    const AnsiString prefix = PrefixOf(ResourceType);
    TqvPDDictionary* sub = SubDict(ResourceType);
    // A clash is rare: a few draws, then the next free number counting up from the last draw.
    uint64_t n = NextResourceNumber();
    for (int attempt = 0;; ++attempt) {
        AnsiString name = prefix + std::to_string(n);
        if (!sub || sub->GetDict()->FindEntry(name) < 0)
            return name;
        n = attempt < 8 ? NextResourceNumber() : n + 1;
    }
}

void TqvPDResource::Update()
{
    if (TqvResourceFontList* fonts = Fonts()) {
        for (auto& font : *fonts)
            if (font.Object)
                font.Object->Update();
        if (FCanFreeFont) {
            FOwnFonts.clear();
            FFontsBuilt = false;
        }
    }
    for (auto& space : FColorSpaceList)
        if (space.Object)
            space.Object->Update();
    FColorSpaceList.clear();
    FColorSpacesBuilt = false;
}

} // namespace qv

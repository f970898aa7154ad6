#include "core/PDCatalog.h"

#include <cmath>
#include <optional>
#include <unordered_set>

#include "authoring/PDAction.h"
#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDBookmark.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDNameTree.h"
#include "core/PDParser.h"
#include "authoring/PDXFADocument.h"
#include "core/MemoryStream.h"
#include "core/PDPageTree.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"
#include "core/PDViewerPreference.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

// Name and field trees deeper than this are not followed.
constexpr int kMaxTreeDepth = 64;
// Decoded metadata and XFA packets beyond this size are cut (a small stream may inflate to any
// size).
constexpr uint64_t kMaxPacketBytes = uint64_t(1) << 28;

const char* const kLayoutNames[] = {"", "SinglePage", "OneColumn", "TwoColumnLeft", "TwoColumnRight",
                                    "TwoPageLeft", "TwoPageRight"};
const char* const kModeNames[] = {"", "UseNone", "UseThumbs", "UseOutlines", "FullScreen", "UseOC", "UseAttachments"};
// /AA keys of the triggers, in the order of TqvDocActionTrigger (atBeforeDocOpen has none).
const char* const kTriggerKeys[] = {"WC", "WS", "DS", "WP", "DP", ""};

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

// Whether Node has kids (other than itself) and every one of them carries a name.
bool NamesAllItsKids(TqvPDDictionary* Node)
{
    TqvPDArray* kids = AsArray(Node->LookUp("Kids"));
    bool named = false;
    for (int i = 0; kids && i < kids->GetLength(); ++i) {
        TqvPDDictionary* kid = AsDict(kids->Get(i));
        if (!kid || kid == Node)
            continue;
        if (!kid->LookUp("T"))
            return false;
        named = true;
    }
    return named;
}

WideString Widened(const AnsiString& Bytes)
{
    WideString out;
    out.reserve(Bytes.size());
    for (char c : Bytes)
        out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    return out;
}

// Font name and style from a font or base-font name: the name ends at the first ',' or '-'.
void ApplyFontName(TqvFont& Font, const AnsiString& Text)
{
    const size_t end = Text.find_first_of(",-");
    Font.SetName(end == AnsiString::npos ? Text : Text.substr(0, end));
    TFontStyles style = Font.GetStyle();
    if (Text.find("Bold") != AnsiString::npos)
        style.Include(fsBold);
    if (Text.find("Italic") != AnsiString::npos)
        style.Include(fsItalic);
    Font.SetStyle(style);
}

uint8_t ColorByte(double Component)
{
    const double c = std::fmin(1.0, std::fmax(0.0, Component));
    return static_cast<uint8_t>(std::nearbyint(c * 255));
}

// Every decoded byte of a stream object; empty when the data cannot be decoded.
Bytes DecodedData(TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsStream())
        return {};
    try {
        return static_cast<TqvPDStream*>(Obj)->ReadAll(kMaxPacketBytes);
    } catch (const std::exception&) {
        return {};
    }
}

// The start of an XFA preamble up to the end of its root element's start tag, and the end tag
// that closes it. Processing instructions, comments and declarations before the root pass.
void SplitPreamble(const Bytes& Preamble, Bytes& Head, Bytes& Tail)
{
    const std::string text(Preamble.begin(), Preamble.end());
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
            const size_t end = text.find('>', at);
            if (end == std::string::npos)
                break;
            at = end + 1;
            continue;
        }
        const size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        size_t nameEnd = at + 1;
        while (nameEnd < end && PDFCharClasses[static_cast<uint8_t>(text[nameEnd])] == 0 && text[nameEnd] != '/')
            ++nameEnd;
        Head.assign(Preamble.begin(), Preamble.begin() + static_cast<std::ptrdiff_t>(end + 1));
        if (text[end - 1] != '/' && nameEnd > at + 1) {
            const std::string close = "</" + text.substr(at + 1, nameEnd - at - 1) + ">";
            Tail.assign(close.begin(), close.end());
        }
        return;
    }
    Head = Preamble;
}

// Destinations after pages were deleted, inserted or moved. Those that lead to deleted pages are
// taken away: an item or link that kept one would send a reader to a page the tree no longer
// lists (or, with no page there, to another). Those that give their page as a number (counted
// from 0, as some writers write them and readers read them) follow their page to its new place,
// or are taken away with it. What is taken out is kept in Retired, since elements may still
// view it.
class TPageEditDestinations {
public:
    TPageEditDestinations(const std::unordered_set<uint32_t>& Pages, const std::vector<int>& Moves,
                          std::vector<std::unique_ptr<TqvPDBaseObject>>& Retired)
        : FPages(Pages), FMoves(Moves), FRetired(Retired)
    {
    }

    // A destination array whose page is a deleted one.
    bool LeadsAway(TqvPDBaseObject* Dest) const
    {
        TqvPDBaseObject* page = PageOf(Dest);
        if (!page)
            return false;
        if (page->IsIndirectRef())
            return FPages.count(page->GetObjNumber()) != 0;
        // A number already followed names the page's new place.
        return page->IsInteger() && !FFollowed.count(AsArray(Dest)->GetArray()) && Gone(page);
    }

    // A named destination: an array, or a dictionary holding one as /D.
    bool NamedLeadsAway(TqvPDBaseObject* Value) const
    {
        TqvPDDictionary* d = AsDict(Value);
        return LeadsAway(d ? d->LookUp("D") : Value);
    }

    // A go-to action with such an array (other actions' /D name pages of other files).
    bool ActionLeadsAway(TqvPDBaseObject* A) const
    {
        TqvPDDictionary* action = GoTo(A);
        return action && LeadsAway(action->LookUp("D"));
    }

    static TqvPDDictionary* GoTo(TqvPDBaseObject* A)
    {
        TqvPDDictionary* action = AsDict(A);
        TqvPDBaseObject* type = action ? action->LookUp("S") : nullptr;
        return type && type->IsName("GoTo") ? action : nullptr;
    }

    // A destination array that names its page by number takes the page's new number. Holders
    // lists the objects around it, innermost first: the nearest indirect one is marked changed
    // (an incremental save writes it). An array shared by several holders moves once.
    void Follow(TqvPDBaseObject* Dest, const std::vector<TqvPDBaseObject*>& Holders)
    {
        TqvPDArray* dest = AsArray(Dest);
        TqvPDBaseObject* page = PageOf(Dest);
        if (!page || !page->IsInteger() || FFollowed.count(dest->GetArray()))
            return;
        const int64_t to = NewIndex(page);
        if (to < 0)
            return;
        FFollowed.insert(dest->GetArray());
        if (to == static_cast<TqvPDInteger*>(page)->GetValue())
            return;
        dest->SetValue(std::make_unique<TqvPDInteger>(to), 0);
        TqvPDBaseObject* changed = dest;
        changed->SetIsChanged(true);
        for (TqvPDBaseObject* holder : Holders) {
            if (!changed->IsDirect() || !holder)
                break;
            holder->SetIsChanged(true);
            changed = holder;
        }
    }

    // A named destination's array, inside its dictionary when it has one.
    void FollowNamed(TqvPDBaseObject* Value, std::vector<TqvPDBaseObject*> Holders)
    {
        TqvPDDictionary* d = AsDict(Value);
        if (d)
            Holders.insert(Holders.begin(), d);
        Follow(d ? d->LookUp("D") : Value, Holders);
    }

    // An outline item or an annotation loses the /Dest or /A that leads away, and its others
    // follow their pages; Holder is the indirect object written in Dict's place when Dict is
    // direct.
    void Linked(TqvPDDictionary* Dict, TqvPDBaseObject* Holder, bool Follows)
    {
        if (LeadsAway(Dict->LookUp("Dest")))
            Drop(Dict, "Dest", Holder);
        else if (Follows)
            Follow(Dict->LookUp("Dest"), {Dict, Holder});
        if (ActionLeadsAway(Dict->LookUp("A")))
            Drop(Dict, "A", Holder);
        else if (TqvPDDictionary* action = Follows ? GoTo(Dict->LookUp("A")) : nullptr)
            Follow(action->LookUp("D"), {action, Dict, Holder});
    }

    void Drop(TqvPDDictionary* Dict, const AnsiString& Key, TqvPDBaseObject* Holder)
    {
        // The entry Remove takes is the one lookups find.
        const int at = Dict->GetDict()->FindEntry(Key);
        if (at < 0)
            return;
        if (auto old = Dict->SetValue(at, std::make_unique<TqvPDNull>()))
            FRetired.push_back(std::move(old));
        Dict->Remove(Key);
        Changed(Dict, Holder);
    }

    void Extract(TqvPDArray* Array, int Index, TqvPDBaseObject* Holder)
    {
        if (auto old = Array->Extract(Index))
            FRetired.push_back(std::move(old));
        Changed(Array, Holder);
    }

private:
    static TqvPDBaseObject* PageOf(TqvPDBaseObject* Dest)
    {
        TqvPDArray* dest = AsArray(Dest);
        return dest && dest->GetLength() > 0 ? dest->GetRefObj(0) : nullptr;
    }

    // The new 0-based index of the page an integer named; a number outside the pages read keeps
    // its value (it led to no page and still does not lead to one of them). -1: the page went.
    int64_t NewIndex(TqvPDBaseObject* Page) const
    {
        const int64_t index = static_cast<TqvPDInteger*>(Page)->GetValue();
        if (FMoves.empty() || index < 0 || index >= static_cast<int64_t>(FMoves.size()))
            return index;
        return FMoves[static_cast<size_t>(index)];
    }

    // An integer that named one of the pages read, and that page went. A negative number named
    // none: it is kept as it was.
    bool Gone(TqvPDBaseObject* Page) const
    {
        return static_cast<TqvPDInteger*>(Page)->GetValue() >= 0 && NewIndex(Page) < 0;
    }

    static void Changed(TqvPDBaseObject* Obj, TqvPDBaseObject* Holder)
    {
        Obj->SetIsChanged(true);
        if (Obj->IsDirect() && Holder)
            Holder->SetIsChanged(true);
    }

    const std::unordered_set<uint32_t>& FPages;
    const std::vector<int>& FMoves;
    std::vector<std::unique_ptr<TqvPDBaseObject>>& FRetired;
    // Element lists of the arrays already moved.
    std::unordered_set<const TqvArray*> FFollowed;
};

} // namespace

TqvPDCatalog::TqvPDCatalog(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDCatalog::~TqvPDCatalog()
{
    // Fields may be group parents of one another; pages before the tree's properties.
    FFormObjectRef.clear();
    FBookmarkRoot.reset();
    FPageTree.reset();
}

TqvPDDictionary* TqvPDCatalog::CatalogDict() const
{
    return AsDict(FBaseObject);
}

TqvPDPageTree* TqvPDCatalog::GetPageTree()
{
    if (!FPageTree) {
        TqvPDDictionary* cat = CatalogDict();
        FPageTree = std::make_unique<TqvPDPageTree>(FParentDoc, this, cat ? cat->LookUp("Pages") : nullptr);
    }
    return FPageTree.get();
}

int TqvPDCatalog::NameIndex(const char* Key, const char* const* Names, int Count)
{
    TqvPDBaseObject* v = CatalogDict() ? CatalogDict()->LookUp(Key) : nullptr;
    if (v && v->IsName())
        for (int i = 1; i < Count; ++i)
            if (static_cast<TqvPDName*>(v)->GetValue() == Names[i])
                return i;
    return 0;
}

TqvPDLayoutMode TqvPDCatalog::GetPageLayout()
{
    if (FPageLayout == lmNone)
        FPageLayout = static_cast<TqvPDLayoutMode>(NameIndex("PageLayout", kLayoutNames, std::size(kLayoutNames)));
    return FPageLayout;
}

TqvPDPageMode TqvPDCatalog::GetPageMode()
{
    if (FPageMode == pmNone)
        FPageMode = static_cast<TqvPDPageMode>(NameIndex("PageMode", kModeNames, std::size(kModeNames)));
    return FPageMode;
}

void TqvPDCatalog::SetPageLayout(TqvPDLayoutMode Value)
{
    if (!CatalogDict())
        return;
    FPageLayout = Value;
    CatalogDict()->SetKeyValue("PageLayout", std::make_unique<TqvPDName>(kLayoutNames[Value]));
}

void TqvPDCatalog::SetPageMode(TqvPDPageMode Value)
{
    if (!CatalogDict())
        return;
    FPageMode = Value;
    CatalogDict()->SetKeyValue("PageMode", std::make_unique<TqvPDName>(kModeNames[Value]));
}

TqvPDBookmark* TqvPDCatalog::GetBookmarkRoot()
{
    if (!FBookmarkRoot)
        FBookmarkRoot = TqvPDBookmark::MakeOutlineRoot(FParentDoc, CatalogDict());
    return FBookmarkRoot.get();
}

TqvPDBookmark* TqvPDCatalog::NewBookmark(const WideString& Title, TqvPDDestination* ADestination,
                                         TqvPDAction* AAction, const TqvPDOutlineFlag& AOutlineFlag)
{
    TqvPDDictionary* cat = CatalogDict();
    if (!cat)
        return FBookmarkRoot.get();
    if (cat->LookUp("Outlines"))
        return GetBookmarkRoot();
    FBookmarkRoot = TqvPDBookmark::CreateFirstOutline(FParentDoc, this, Title, ADestination, AAction, AOutlineFlag);
    return FBookmarkRoot.get();
}

TqvPDBookmark* TqvPDCatalog::CreateNewBookmark(const WideString& Title, TqvPDDestination* ADestination,
                                               const TqvPDOutlineFlag& AOutlineFlag)
{
    return NewBookmark(Title, ADestination, nullptr, AOutlineFlag);
}

TqvPDBookmark* TqvPDCatalog::CreateNewBookmark(const WideString& Title, TqvPDAction* AAction,
                                               const TqvPDOutlineFlag& AOutlineFlag)
{
    return NewBookmark(Title, nullptr, AAction, AOutlineFlag);
}

TqvPDViewerPref* TqvPDCatalog::GetViewerPref()
{
    if (!FViewerPref) {
        TqvPDDictionary* cat = CatalogDict();
        TqvPDBaseObject* prefs = cat ? cat->LookUp("ViewerPreferences") : nullptr;
        if (!prefs && cat) {
            auto made = std::make_unique<TqvPDDictionary>(cat->GetParentDoc());
            prefs = made.get();
            cat->Add("ViewerPreferences", std::move(made));
        }
        FViewerPref = std::make_unique<TqvPDViewerPref>(FParentDoc, this, prefs);
    }
    return FViewerPref.get();
}

// ---- metadata and XFA ----

TMemoryStream* TqvPDCatalog::GetMetadata()
{
    if (!FMetadataRead) {
        FMetadataRead = true;
        if (TqvPDBaseObject* meta = CatalogDict() ? CatalogDict()->LookUp("Metadata") : nullptr)
            FMetadata = std::make_unique<TMemoryStream>(DecodedData(meta));
    }
    return FMetadata.get();
}

void TqvPDCatalog::SetXMPMetadata(const AnsiString& Metadata)
{
    TqvPDDictionary* cat = CatalogDict();
    if (!cat || !FParentDoc)
        return;
    auto dict = std::make_unique<TqvPDDictionary>(cat->GetParentDoc());
    dict->Add("Type", std::make_unique<TqvPDName>("Metadata"));
    dict->Add("Subtype", std::make_unique<TqvPDName>("XML"));
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(Metadata.size())));
    auto* store = new TMemoryStream(Bytes(Metadata.begin(), Metadata.end()));
    auto* data = new TqvMemoryStream(store, 0, Metadata.size(), true, true);
    auto stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
    stream->SetIsChanged(true);
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(stream));
    cat->SetKeyValue("Metadata", std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()),
                                                                    TqvGenNum(added->GetGenNumber())));
    // A stream handed out before keeps being valid and now holds the new packet.
    if (FMetadata) {
        FMetadata->Data().assign(Metadata.begin(), Metadata.end());
        FMetadata->SetPosition(0);
    } else {
        FMetadataRead = true;
        FMetadata = std::make_unique<TMemoryStream>(Bytes(Metadata.begin(), Metadata.end()));
    }
}

bool TqvPDCatalog::GetXFAPackets(Bytes& Template, Bytes& DataSets)
{
    Template.clear();
    DataSets.clear();
    TqvPDDictionary* form = AsDict(GetAcroFormField());
    TqvPDArray* xfa = form ? AsArray(form->LookUp("XFA")) : nullptr;
    if (!xfa)
        return false;
    Bytes preamble, templ, datasets;
    bool haveTemplate = false, haveDataSets = false;
    for (int i = 0; i + 1 < xfa->GetLength(); ++i) {
        TqvPDBaseObject* name = xfa->Get(i);
        if (!name || !name->IsString())
            continue;
        const AnsiString packet = PDBytesOf(name);
        if (packet == "preamble")
            preamble = DecodedData(xfa->Get(i + 1));
        else if (packet == "template") {
            templ = DecodedData(xfa->Get(i + 1));
            haveTemplate = true;
        } else if (packet == "datasets") {
            datasets = DecodedData(xfa->Get(i + 1));
            haveDataSets = true;
        }
    }
    if (!haveTemplate && !haveDataSets)
        return false;
    Bytes head, tail;
    SplitPreamble(preamble, head, tail);
    auto wrap = [&](const Bytes& Packet, Bytes& Out) {
        Out = head;
        Out.insert(Out.end(), Packet.begin(), Packet.end());
        Out.insert(Out.end(), tail.begin(), tail.end());
    };
    wrap(templ, Template);
    wrap(datasets, DataSets);
    return true;
}

// ---- named destinations ----

void TqvPDCatalog::AddDestination(const WideString& Name, TqvPDBaseObject* Value)
{
    TqvPDBaseObject* dest = Value;
    if (TqvPDDictionary* d = AsDict(Value))
        dest = d->LookUp("D");
    if (!AsArray(dest) || FDestinationIndex.count(Name))
        return;
    FDestinationIndex.emplace(Name, FNamedDestinations.size());
    FNamedDestinations.push_back({Name, dest});
}

const std::vector<TqvPDNamedDestination>& TqvPDCatalog::GetNamedDestinations()
{
    if (FNamedDestinationsRead)
        return FNamedDestinations;
    FNamedDestinationsRead = true;
    TqvPDDictionary* cat = CatalogDict();
    if (!cat)
        return FNamedDestinations;
    if (TqvPDDictionary* names = AsDict(cat->LookUp("Names")))
        TqvPDNameTree::Walk(names->LookUp(TqvPDNameTree::NamesKey(nttDests)),
                            [this](const AnsiString& Name, TqvPDBaseObject* Value) { AddDestination(Widened(Name), Value); });
    // The older form: a dictionary from names to destinations.
    if (TqvPDDictionary* dests = AsDict(cat->LookUp("Dests")))
        for (int i = 0; i < dests->GetLength(); ++i)
            AddDestination(Widened(dests->GetKey(i)), dests->GetValue(i));
    return FNamedDestinations;
}

TqvPDBaseObject* TqvPDCatalog::FindNamedDestination(const WideString& Name)
{
    GetNamedDestinations();
    auto it = FDestinationIndex.find(Name);
    return it == FDestinationIndex.end() ? nullptr : FNamedDestinations[it->second].Destination;
}

int TqvPDCatalog::DestinationPageNumber(TqvPDBaseObject* Destination)
{
    TqvPDArray* dest = AsArray(Destination);
    TqvPDBaseObject* target = dest ? dest->GetRefObj(0) : nullptr;
    if (!target)
        return 0;
    TqvPDPageTree* tree = GetPageTree();
    if (target->IsIndirectRef())
        return tree->IndexOfObjNumber(target->GetObjNumber());
    if (target->IsInteger()) {
        const int64_t index = static_cast<TqvPDInteger*>(target)->GetValue();
        return index >= 0 && index < tree->GetCount() ? static_cast<int>(index) + 1 : 0;
    }
    return 0;
}

// ---- form fields ----

TqvPDBaseObject* TqvPDCatalog::GetAcroFormField()
{
    // A form made after the first look-up is found too.
    if (!FAcroFormRead || !FAcroFormFields) {
        FAcroFormRead = true;
        FAcroFormFields = CatalogDict() ? CatalogDict()->LookUp("AcroForm") : nullptr;
    }
    return FAcroFormFields;
}

void TqvPDCatalog::AddNewField(TqvPDBaseObject* AFieldDict)
{
    if (FFieldsLoaded)
        LoadFormFieldNode(AFieldDict, BaseFieldRecord(), 0);
}

void TqvPDCatalog::AddField(std::unique_ptr<TqvPDFormField> Field)
{
    TqvPDBaseObject* obj = Field->GetBaseObject();
    if (obj && !obj->IsDirect())
        FFieldOfNumber.emplace(obj->GetObjNumber(), Field.get());
    FFormObjectRef.push_back(std::move(Field));
}

TqvPDFormField* TqvPDCatalog::FieldOfNumber(const TqvPDBaseObject* Obj)
{
    if (!Obj)
        return nullptr;
    if (!Obj->IsDirect()) {
        auto it = FFieldOfNumber.find(Obj->GetObjNumber());
        return it == FFieldOfNumber.end() ? nullptr : it->second;
    }
    for (auto& field : FFormObjectRef)
        if (field->GetBaseObject() == Obj)
            return field.get();
    return nullptr;
}

void TqvPDCatalog::LoadFormFields()
{
    FFieldsLoaded = true;
    FFormObjectRef.clear();
    FFieldOfNumber.clear();
    FVisitedFields.clear();
    FParentNamesAll.clear();
    TqvPDDictionary* form = AsDict(GetAcroFormField());
    if (!form)
        return;
    // /Fields that is not an array holds no fields.
    TqvPDArray* fields = AsArray(form->LookUp("Fields"));
    if (!fields)
        return;
    const TqvFormFieldVals rec = BaseFieldRecord();
    for (int i = 0; i < fields->GetLength(); ++i)
        LoadFormFieldNode(fields->Get(i), rec, 0);
}

TqvFormFieldVals TqvPDCatalog::BaseFieldRecord()
{
    TqvFormFieldVals rec;
    TqvPDDictionary* form = AsDict(GetAcroFormField());
    if (!form)
        return rec;
    if (TqvPDDictionary* dr = AsDict(form->LookUp("DR")))
        rec.FontDict = AsDict(dr->LookUp("Font"));
    rec.DAValue = PDTextOf(form->LookUp("DA"));
    return rec;
}

void TqvPDCatalog::LoadFormFieldNode(TqvPDBaseObject* Node, TqvFormFieldVals Rec, int Depth,
                                     const TqvPDDictionary* Caller, bool CallerNamesAll)
{
    // Rec is this node's copy: what a node sets is seen by its kids, never by its siblings.
    TqvPDDictionary* node = AsDict(Node);
    if (!node || Depth > kMaxTreeDepth)
        return;
    if (!node->IsDirect() && !FVisitedFields.emplace(node->GetObjNumber(), true).second)
        return;
    if (TqvPDBaseObject* f = node->LookUp("F"); f && f->IsInteger())
        Rec.FFlag = static_cast<int>(static_cast<TqvPDInteger*>(f)->GetValue());
    if (TqvPDBaseObject* dv = node->LookUp("DV"); dv && dv->IsString())
        Rec.DefaultValue = PDTextOf(dv);
    if (TqvPDBaseObject* da = node->LookUp("DA"); da && da->IsString())
        Rec.DAValue = PDTextOf(da);
    if (TqvPDDictionary* dr = AsDict(node->LookUp("DR")))
        if (TqvPDDictionary* fonts = AsDict(dr->LookUp("Font")))
            Rec.FontDict = fonts;
    if (TqvPDBaseObject* t = node->LookUp("T")) {
        const WideString name = PDTextOf(t);
        Rec.FieldName = Rec.FieldName.empty() ? name : Rec.FieldName + u"." + name;
    }
    TqvPDArray* kids = AsArray(node->LookUp("Kids"));
    // A node is no field when all its kids carry names: they are the fields, and those without a
    // type take the nearest one above them. A kid with a name among unnamed widgets stays one of
    // its field's widgets.
    // The caller's answer is passed down, so a node of many named kids is not walked once a kid.
    const bool namesAll = NamesAllItsKids(node);
    bool make = false;
    if (!namesAll) {
        if (node->LookupRefObj("FT"))
            make = true;
        else if (Depth > 0 && node->LookUp("T"))
            if (TqvPDDictionary* up = AsDict(node->LookUp("Parent")); up && up != node)
                make = up == Caller ? CallerNamesAll : ParentNamesAllKids(up);
    }
    if (make) {
        if (auto field = TqvPDFormField::MakeFormField(FParentDoc, this, Rec, node)) {
            field->SetFullQualifiedName(Rec.FieldName);
            field->SetFont(ParseDefaultAppearance(Rec.DAValue, Rec.FontDict));
            AddField(std::move(field));
        }
    }
    if (kids)
        for (int i = 0; i < kids->GetLength(); ++i) {
            // A widget that names no /Parent belongs to the field whose /Kids list it, as other
            // readers take it; it gets the entry, so every walk up from the widget finds its field.
            TqvPDDictionary* kid = AsDict(kids->Get(i));
            if (kid && !kid->IsDirect() && !node->IsDirect() && !kid->LookupRefObj("FT") &&
                !AsDict(kid->LookUp("Parent")))
                kid->SetKeyValue("Parent", std::make_unique<TqvPDIndirectRef>(TqvObjNum(node->GetObjNumber()),
                                                                              TqvGenNum(node->GetGenNumber())));
            LoadFormFieldNode(kids->Get(i), Rec, Depth + 1, node, namesAll);
        }
}

bool TqvPDCatalog::ParentNamesAllKids(TqvPDDictionary* Up)
{
    // Many kids may name a /Parent that does not list them: its kids are walked once, not once a
    // kid. A direct parent is known by its kids array when that one is shared.
    uint32_t key = 0;
    if (!Up->IsDirect())
        key = Up->GetObjNumber();
    else if (TqvPDBaseObject* kids = Up->LookupRefObj("Kids"); kids && kids->IsIndirectRef())
        key = kids->GetObjNumber();
    if (key == 0)
        return NamesAllItsKids(Up);
    auto [it, fresh] = FParentNamesAll.emplace(key, false);
    if (fresh)
        it->second = NamesAllItsKids(Up);
    return it->second;
}

TqvPDFormField* TqvPDCatalog::GetAcroFormField(TqvPDBaseObject* AFormFieldObj)
{
    if (!FFieldsLoaded)
        LoadFormFields();
    TqvPDDictionary* obj = AsDict(AFormFieldObj);
    if (!obj)
        return nullptr;
    if (TqvPDFormField* found = FindAcroFormField(obj))
        return found;
    // A field that /Fields does not list (a widget reached from a page): its tree is read from
    // the top of its /Parent chain, as if /Fields listed that node.
    TqvPDDictionary* top = obj;
    std::unordered_map<const TqvPDBaseObject*, bool> chain{{obj, true}};
    for (int i = 0; i < kMaxTreeDepth; ++i) {
        TqvPDDictionary* up = AsDict(top->LookUp("Parent"));
        if (!up || !chain.emplace(up, true).second)
            break;
        top = up;
    }
    if (!top->IsDirect() && FVisitedFields.count(top->GetObjNumber()))
        return nullptr;
    LoadFormFieldNode(top, BaseFieldRecord(), 0);
    return FindAcroFormField(obj);
}

TqvPDFormField* TqvPDCatalog::FindAcroFormField(TqvPDDictionary* obj)
{
    TqvPDBaseObject* parentObj = obj->LookUp("Parent");
    TqvPDFormField* parent = parentObj && parentObj != obj ? FieldOfNumber(parentObj) : nullptr;
    if (TqvPDFormField* found = FieldOfNumber(obj)) {
        if (parent && parent != found && parent->GetFormFieldType() != ftRadio)
            found->SetGroupParent(parent);
        return found;
    }
    if (!parent)
        return nullptr;
    if (parent->GetFormFieldType() == ftRadio)
        return parent;
    // A widget of a field: a field element of the same kind over the widget, sharing the
    // field's names and value.
    std::unique_ptr<TqvPDFormField> clone = parent->Clone();
    if (!clone)
        return nullptr;
    clone->SetBaseObject(obj);
    clone->SetParentDoc(FParentDoc);
    clone->SetParentElement(this);
    clone->SetGroupParent(parent);
    WideString name = parent->GetFullQualifiedName();
    if (TqvPDBaseObject* t = obj->LookUp("T"))
        name += u"." + PDTextOf(t);
    clone->SetFullQualifiedName(name);
    TqvPDFormField* raw = clone.get();
    AddField(std::move(clone));
    return raw;
}

int TqvPDCatalog::GetFormFieldCount()
{
    if (!FFieldsLoaded)
        LoadFormFields();
    return static_cast<int>(FFormObjectRef.size());
}

TqvPDFormField* TqvPDCatalog::GetFormField(int Index)
{
    if (Index < 0 || Index >= GetFormFieldCount())
        return nullptr;
    return FFormObjectRef[static_cast<size_t>(Index)].get();
}

std::unique_ptr<TqvFont> TqvPDCatalog::ParseDefaultAppearance(const WideString& DA, TqvPDBaseObject* FontDict)
{
    auto font = std::make_unique<TqvFont>();
    const AnsiString text = WideToAnsi(DA);
    auto* store = new TMemoryStream(Bytes(text.begin(), text.end()));
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr),
                       new TqvPDLexer(new TqvMemoryStream(store, 0, text.size(), true, true), true), false);
    // The last three operands, newest last.
    std::vector<std::unique_ptr<TqvPDBaseObject>> operands;
    auto number = [&](size_t Back) -> std::optional<double> {
        if (operands.size() < Back || !operands[operands.size() - Back]->IsNumber())
            return std::nullopt;
        return operands[operands.size() - Back]->GetNumberValue();
    };
    bool named = false;
    // Every object takes at least one byte of the text.
    for (size_t guard = 0; guard <= text.size(); ++guard) {
        std::unique_ptr<TqvPDBaseObject> obj = parser.GetObject();
        if (!obj || obj->IsEOF())
            break;
        if (obj->IsName()) {
            const AnsiString& name = static_cast<TqvPDName*>(obj.get())->GetValue();
            if (!named) {
                ApplyFontName(*font, name);
                named = true;
            }
            TqvPDDictionary* fonts = AsDict(FontDict);
            TqvPDDictionary* entry = fonts ? AsDict(fonts->LookUp(name)) : nullptr;
            TqvPDBaseObject* base = entry ? entry->LookUp("BaseFont") : nullptr;
            if (base && base->IsName())
                ApplyFontName(*font, static_cast<TqvPDName*>(base)->GetValue());
        } else if (obj->IsCommand("Tf")) {
            // A size that is not a number leaves the default.
            // The size is kept as asked (6.5 stays 6.5); only 0 itself asks for an automatic one.
            if (auto size = number(1)) {
                font->SetPointSize(*size);
                font->SetAutoSize(font->GetPointSize() == 0);
            }
        } else if (obj->IsCommand("rg")) {
            auto r = number(3), g = number(2), b = number(1);
            if (r && g && b)
                font->SetColor(RGBToColor(ColorByte(*r), ColorByte(*g), ColorByte(*b)));
        } else if (obj->IsCommand("g")) {
            if (auto gray = number(1))
                font->SetColor(RGBToColor(ColorByte(*gray), ColorByte(*gray), ColorByte(*gray)));
        }
        operands.push_back(std::move(obj));
        if (operands.size() > 3)
            operands.erase(operands.begin());
    }
    return font;
}

// ---- removals and update ----

void TqvPDCatalog::RemoveXFA()
{
    if (TqvPDDictionary* form = AsDict(GetAcroFormField()))
        form->Remove("XFA");
}

void TqvPDCatalog::RemovePerms()
{
    if (TqvPDDictionary* cat = CatalogDict())
        cat->Remove("Perms");
}

void TqvPDCatalog::AddAction(TqvPDAction* AAction, TqvDocActionTrigger ATriggerType)
{
    if (!AAction)
        return;
    TqvPDDictionary* cat = CatalogDict();
    if (ATriggerType == atBeforeDocOpen) {
        if (cat) {
            cat->SetKeyValue("OpenAction", MakeActionDictionary(AAction, cat->GetParentDoc()));
            cat->SetIsChanged(true);
        }
        return;
    }
    if (AAction->GetActionType() != actionJavaScript)
        throw PDModelException::ExJavaScriptActionRequired();
    if (!cat)
        return;
    TqvPDObjectDoc* doc = cat->GetParentDoc();
    auto js = std::make_unique<TqvPDDictionary>(doc);
    js->Add("S", std::make_unique<TqvPDName>("JavaScript"));
    TqvPDDictionary* own = AsDict(AAction->GetBaseObject());
    if (TqvPDBaseObject* script = own ? own->LookUp("JS") : nullptr) {
        js->Add("JS", script->AssignedCopy(doc));
    } else if (!own) {
        // A new action keeps its script as a property: written as its dictionary would be.
        if (auto made = MakeActionDictionary(AAction, doc))
            if (TqvPDBaseObject* written = made->LookUp("JS"))
                js->Add("JS", written->AssignedCopy(doc));
    }
    TqvPDDictionary* aa = AsDict(cat->LookUp("AA"));
    if (!aa) {
        cat->SetKeyValue("AA", std::make_unique<TqvPDDictionary>(doc));
        aa = AsDict(cat->LookUp("AA"));
    }
    if (!aa)
        return;
    aa->SetKeyValue(kTriggerKeys[ATriggerType], std::move(js));
    aa->SetIsChanged(true);
    cat->SetIsChanged(true);
}

void TqvPDCatalog::RemoveAction(TqvDocActionTrigger ATriggerType)
{
    if (ATriggerType == atBeforeDocOpen || !CatalogDict())
        return;
    if (TqvPDDictionary* aa = AsDict(CatalogDict()->LookUp("AA")))
        aa->Remove(kTriggerKeys[ATriggerType]);
}

void TqvPDCatalog::Update()
{
    if (FPageTree) {
        FPageTree->Update();
        std::vector<TqvPDFormField*> fields;
        for (int i = 1; i <= FPageTree->GetCount(); ++i) {
            TqvPDPage* page = FPageTree->GetPage(i);
            page->Update();
            for (int f = 1; f <= page->GetFormFieldCount(); ++f)
                fields.push_back(page->GetFormField(f));
        }
        TqvPDFormField::SettleNeedAppearances(AsDict(GetAcroFormField()), fields);
        const std::unordered_set<uint32_t> deleted = FPageTree->TakeDeletedPages();
        const std::vector<int> moves = FPageTree->TakePageMoves();
        if (!deleted.empty() || !moves.empty())
            FollowPageEdits(deleted, moves);
    }
    if (FViewerPref)
        FViewerPref->Update();
    if (FPDXFADoc)
        FPDXFADoc->Update();
}

void TqvPDCatalog::FollowPageEdits(const std::unordered_set<uint32_t>& Pages, const std::vector<int>& Moves)
{
    TqvPDDictionary* cat = CatalogDict();
    if (!cat)
        return;
    TPageEditDestinations dests(Pages, Moves, FRetired);
    TqvPDBaseObject* open = cat->LookUp("OpenAction");
    if (dests.LeadsAway(open) || dests.ActionLeadsAway(open))
        dests.Drop(cat, "OpenAction", cat);
    else if (TqvPDDictionary* action = TPageEditDestinations::GoTo(open))
        dests.Follow(action->LookUp("D"), {action, cat});
    else
        dests.Follow(open, {cat});

    // The outline, item by item through /First and /Next; an item reached twice is skipped.
    std::unordered_set<uint32_t> seenNumbers;
    std::unordered_set<const TqvPDBaseObject*> seenDirect;
    auto fresh = [&](TqvPDDictionary* Item) {
        return Item->IsDirect() ? seenDirect.insert(Item).second : seenNumbers.insert(Item->GetObjNumber()).second;
    };
    std::vector<TqvPDDictionary*> items;
    if (TqvPDDictionary* outlines = AsDict(cat->LookUp("Outlines")))
        if (TqvPDDictionary* first = AsDict(outlines->LookUp("First")))
            items.push_back(first);
    while (!items.empty()) {
        TqvPDDictionary* item = items.back();
        items.pop_back();
        if (!fresh(item))
            continue;
        dests.Linked(item, cat, true);
        for (const char* key : {"Next", "First"})
            if (TqvPDDictionary* linked = AsDict(item->LookUp(key)))
                items.push_back(linked);
    }

    // Names whose destination leads away go, so that what reaches them by name leads nowhere.
    // The tree is walked first and changed afterwards.
    std::vector<TqvPDDictionary*> leaves;
    std::unordered_set<const TqvPDDictionary*> listed;
    TqvPDDictionary* names = AsDict(cat->LookUp("Names"));
    TqvPDBaseObject* tree = names ? names->LookUp(TqvPDNameTree::NamesKey(nttDests)) : nullptr;
    TqvPDNameTree::Walk(tree, [&](const AnsiString&, TqvPDBaseObject* Value, TqvPDDictionary* Node) {
        if (!dests.NamedLeadsAway(Value))
            dests.FollowNamed(Value, {Node, tree, names, cat});
        else if (listed.insert(Node).second)
            leaves.push_back(Node);
    });
    for (TqvPDDictionary* leaf : leaves) {
        TqvPDArray* pairs = AsArray(leaf->LookUp("Names"));
        // The nearest indirect object holds the change (an incremental save writes it).
        TqvPDBaseObject* holder = !leaf->IsDirect()                ? leaf
                                  : tree && !tree->IsDirect()      ? tree
                                  : names && !names->IsDirect()    ? names
                                                                   : static_cast<TqvPDBaseObject*>(cat);
        // Pairs from the first, as the walk reads them: an odd last entry is no name.
        for (int i = ((pairs ? pairs->GetLength() : 0) & ~1) - 2; i >= 0; i -= 2)
            if (pairs->Get(i) && pairs->Get(i)->IsString() && dests.NamedLeadsAway(pairs->Get(i + 1))) {
                dests.Extract(pairs, i + 1, holder);
                dests.Extract(pairs, i, holder);
            }
    }
    if (TqvPDDictionary* old = AsDict(cat->LookUp("Dests"))) {
        std::vector<AnsiString> keys;
        for (int i = 0; i < old->GetLength(); ++i)
            if (dests.NamedLeadsAway(old->GetValue(i)))
                keys.push_back(old->GetKey(i));
            else
                dests.FollowNamed(old->GetValue(i), {old, cat});
        for (const AnsiString& key : keys)
            dests.Drop(old, key, cat);
    }
    FNamedDestinationsRead = false;
    FNamedDestinations.clear();
    FDestinationIndex.clear();

    // Links and other annotations on the pages that remain. Numbers on pages copied in from
    // another document counted that document's pages: they are left as they are.
    std::vector<bool> wasHere(static_cast<size_t>(FPageTree->GetCount()), Moves.empty());
    for (int to : Moves)
        if (to >= 0 && static_cast<size_t>(to) < wasHere.size())
            wasHere[static_cast<size_t>(to)] = true;
    for (int i = 1; i <= FPageTree->GetCount(); ++i) {
        TqvPDDictionary* page = AsDict(FPageTree->GetPageBaseObject(i));
        TqvPDArray* annots = page ? AsArray(page->LookUp("Annots")) : nullptr;
        for (int k = 0; annots && k < annots->GetLength(); ++k)
            if (TqvPDDictionary* annot = AsDict(annots->Get(k)))
                dests.Linked(annot, annots->IsDirect() ? static_cast<TqvPDBaseObject*>(page) : annots,
                             wasHere[static_cast<size_t>(i - 1)]);
    }
}

TqvPDXFADocument* TqvPDCatalog::GetPDXFADoc()
{
    if (!FXFARead) {
        FXFARead = true;
        Bytes templ, datasets;
        if (GetXFAPackets(templ, datasets))
            FPDXFADoc = std::make_unique<TqvPDXFADocument>(FParentDoc, this, datasets, templ);
    }
    return FPDXFADoc.get();
}

} // namespace qv

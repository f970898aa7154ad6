#include "graphics/PDPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "authoring/PDAction.h"
#include "authoring/PDFormField.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDObjNumberMapping.h"
#include "core/PDPageTree.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDContents.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDResource.h"
#include "platform/base/RtlStreams.h"
#include "graphics/PDState.h"

namespace qv {

using PDModelException::ExBadPage;

namespace {

// /Parent chains longer than this are not followed (a hostile file may make them long or cyclic).
constexpr int kMaxParentChain = 4096;

bool IsTreeNode(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() && (Obj->IsDict("Pages") || static_cast<TqvPDDictionary*>(Obj)->LookupRefObj("Kids"));
}

} // namespace

TqvPDPage::TqvPDPage(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDPage::~TqvPDPage() = default;

namespace {

// A box entry that is no array raises; for display it counts as absent.
template <typename TGet> TqvPDRect* BoxOrNull(TGet Get)
{
    try {
        return Get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A box that covers no area (empty, or not finite) is drawn as if it were absent, as other
// readers draw it.
TqvPDRect* AreaOrNull(TqvPDRect* Box)
{
    if (!Box)
        return nullptr;
    const double w = std::abs(Box->GetRight() - Box->GetLeft()), h = std::abs(Box->GetBottom() - Box->GetTop());
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 ? Box : nullptr;
}

} // namespace

bool TqvPDPage::GetVisibleBox(TqvPDRect& Box)
{
    TqvPDRect* media = AreaOrNull(BoxOrNull([this] { return GetMediabox(); }));
    TqvPDRect* crop = AreaOrNull(BoxOrNull([this] { return GetCropbox(); }));
    const TqvPDRect* one = crop ? crop : media;
    if (!one)
        return false;
    Box.SetValues(one->GetLeft(), one->GetTop(), one->GetRight(), one->GetBottom());
    if (!crop || !media)
        return true;
    // What the crop box leaves of the media box; a crop box wholly outside it is not used.
    const double l = std::max(std::min(crop->GetLeft(), crop->GetRight()), std::min(media->GetLeft(), media->GetRight()));
    const double r = std::min(std::max(crop->GetLeft(), crop->GetRight()), std::max(media->GetLeft(), media->GetRight()));
    const double b = std::max(std::min(crop->GetTop(), crop->GetBottom()), std::min(media->GetTop(), media->GetBottom()));
    const double t = std::min(std::max(crop->GetTop(), crop->GetBottom()), std::max(media->GetTop(), media->GetBottom()));
    if (r > l && t > b)
        Box.SetValues(l, b, r, t);
    else
        Box.SetValues(media->GetLeft(), media->GetTop(), media->GetRight(), media->GetBottom());
    return true;
}

void TqvPDPage::GetDefaultCTM(TqvPDMatrix& Matix, double hDPI, double vDPI, int Rotate, bool UseMediaBox,
                              bool UpsideDown)
{
    const int rotate = int(NormalizeRotation(int64_t(Rotate) + GetRotate()));
    TqvPDRect box;
    bool crop = false;
    MakeBox(hDPI, vDPI, rotate, UseMediaBox, UpsideDown, 0, 0, -1, -1, box, crop);
    const TqvPDState state(hDPI, vDPI, rotate, &box);
    Matix.Assign(*state.GetCTM());
}

void TqvPDPage::Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                        bool Printing, bool RenderAnnots)
{
    DisplaySlice(OutDev, hDPI, vDPI, Rotate, UseMediaBox, Crop, -1, -1, -1, -1, Printing, RenderAnnots);
}

void TqvPDPage::DisplaySlice(TqvPDExportDevice* OutDev, double hDPI, double vDPI, int Rotate, bool UseMediaBox,
                             bool Crop, int SliceX, int SliceY, int SliceW, int SliceH, bool Printing,
                             bool RenderAnnots)
{
    if (!OutDev || !OutDev->CheckPageSlice(this, hDPI, vDPI, Rotate, UseMediaBox, Crop, SliceX, SliceY, SliceW, SliceH))
        return;
    Rotate = int(NormalizeRotation(int64_t(Rotate) + GetRotate()));
    TqvPDRect box;
    MakeBox(hDPI, vDPI, Rotate, UseMediaBox, OutDev->GetUpsideDown(), SliceX, SliceY, SliceW, SliceH, box, Crop);
    // A page without contents is still a page: blank, of its size.
    TqvPDContents* contents = GetContents();
    std::unique_ptr<TqvPDContents> none;
    if (!contents) {
        none = std::make_unique<TqvPDContents>(FParentDoc, this, nullptr);
        contents = none.get();
    }
    // Without any box the page takes the size a page without boxes has everywhere else.
    TqvPDRect pageBox(0, 0, 612, 792);
    GetVisibleBox(pageBox);
    contents->Display(OutDev, hDPI, vDPI, FPageNum, Rotate, box, &pageBox, RenderAnnots, Printing);
}

void TqvPDPage::MakeBox(double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool UpsideDown, int SliceX,
                        int SliceY, int SliceW, int SliceH, TqvPDRect& Box, bool& Crop)
{
    TqvPDRect* media = AreaOrNull(BoxOrNull([this] { return GetMediabox(); }));
    TqvPDRect visible(0, 0, 612, 792);
    GetVisibleBox(visible);
    const TqvPDRect letter(0, 0, 612, 792);
    const TqvPDRect& p = UseMediaBox ? (media ? *media : letter) : visible;
    if (SliceW < 0 || SliceH < 0) {
        Box.SetValues(p.GetLeft(), p.GetTop(), p.GetRight(), p.GetBottom());
        if (!UseMediaBox)
            Crop = true;
        return;
    }
    const double px = hDPI != 0 ? 72 / hDPI : 1;
    const double py = vDPI != 0 ? 72 / vDPI : 1;
    const double x1 = SliceX * px, x2 = (double(SliceX) + SliceW) * px;
    const double y1 = SliceY * py, y2 = (double(SliceY) + SliceH) * py;
    switch (Rotate) {
    case 90:
        if (UpsideDown)
            Box.SetValues(p.GetLeft() + y1, p.GetTop() + x1, p.GetLeft() + y2, p.GetTop() + x2);
        else
            Box.SetValues(p.GetRight() - y2, p.GetTop() + x1, p.GetRight() - y1, p.GetTop() + x2);
        break;
    case 180:
        if (UpsideDown)
            Box.SetValues(p.GetRight() - x2, p.GetTop() + y1, p.GetRight() - x1, p.GetTop() + y2);
        else
            Box.SetValues(p.GetRight() - x2, p.GetBottom() - y2, p.GetRight() - x1, p.GetBottom() - y1);
        break;
    case 270:
        if (UpsideDown)
            Box.SetValues(p.GetRight() - y2, p.GetBottom() - x2, p.GetRight() - y1, p.GetBottom() - x1);
        else
            Box.SetValues(p.GetLeft() + y1, p.GetBottom() - x2, p.GetLeft() + y2, p.GetBottom() - x1);
        break;
    default:
        if (UpsideDown)
            Box.SetValues(p.GetLeft() + x1, p.GetBottom() - y2, p.GetLeft() + x2, p.GetBottom() - y1);
        else
            Box.SetValues(p.GetLeft() + x1, p.GetTop() + y1, p.GetLeft() + x2, p.GetTop() + y2);
        break;
    }
}

TqvPDContents* TqvPDPage::GetContents()
{
    if (FContents)
        return FContents.get();
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* contents = page ? page->LookUp("Contents") : nullptr;
    if (!contents)
        return nullptr;
    FContents = std::make_unique<TqvPDContents>(FParentDoc, this, contents);
    return FContents.get();
}

TqvPDContents* TqvPDPage::GetOrMakeContents()
{
    if (TqvPDContents* contents = GetContents())
        return contents;
    if (!PageDict())
        return nullptr;
    FContents = std::make_unique<TqvPDContents>(FParentDoc, this, nullptr);
    return FContents.get();
}

void TqvPDPage::AddResource(TqvPDResourceType ResType, const AnsiString& ResName, TqvPDBaseObject* ResObject)
{
    TqvPDDictionary* page = PageDict();
    if (!page || !FParentDoc || (!ResObject && ResType != resProcSet) || ResName.empty())
        return;
    TqvPDObjectDoc* doc = page->GetParentDoc();
    if (!FOwnResources) {
        // Resources are often shared by many pages: this page gets a copy of its own.
        auto own = std::make_unique<TqvPDDictionary>(doc);
        TqvPDBaseObject* current = FindInheritable("Resources");
        if (current && current->IsDict()) {
            auto* from = static_cast<TqvPDDictionary*>(current);
            for (int i = 0; i < from->GetLength(); ++i) {
                TqvPDBaseObject* value = from->GetValue(i);
                if (value)
                    own->SetKeyValue(from->GetKey(i), value->AssignedCopy(doc));
            }
        }
        TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(own));
        page->SetKeyValue("Resources", std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()),
                                                                          TqvGenNum(added->GetGenNumber())));
        page->SetIsChanged(true);
        DropResource();
        FOwnResources = true;
    }
    TqvPDBaseObject* resObj = page->LookUp("Resources");
    if (!resObj || !resObj->IsDict())
        return;
    auto* resources = static_cast<TqvPDDictionary*>(resObj);
    const char* key = TqvPDResource::KeyOf(ResType);
    if (ResType == resProcSet) {
        // Procedure sets are a list of names: ResName joins it once.
        TqvPDBaseObject* listObj = resources->LookUp(key);
        if (!listObj || !listObj->IsArray()) {
            resources->SetKeyValue(key, std::make_unique<TqvPDArray>(doc));
            listObj = resources->LookUp(key);
        }
        auto* list = static_cast<TqvPDArray*>(listObj);
        for (int i = 0; i < list->GetLength(); ++i)
            if (TqvPDBaseObject* e = list->Get(i); e && e->IsName(ResName))
                return;
        list->Add(std::make_unique<TqvPDName>(ResName));
        list->SetIsChanged(true);
        resources->SetIsChanged(true);
        return;
    }
    TqvPDBaseObject* subObj = resources->LookUp(key);
    if (!subObj || !subObj->IsDict()) {
        resources->SetKeyValue(key, std::make_unique<TqvPDDictionary>(doc));
        subObj = resources->LookUp(key);
    }
    auto* sub = static_cast<TqvPDDictionary*>(subObj);
    std::unique_ptr<TqvPDBaseObject> value;
    if (ResObject->IsIndirectRef() || !ResObject->IsDirect())
        value = std::make_unique<TqvPDIndirectRef>(TqvObjNum(ResObject->GetObjNumber()),
                                                   TqvGenNum(ResObject->GetGenNumber()));
    else
        value = ResObject->AssignedCopy(doc);
    sub->SetKeyValue(ResName, std::move(value));
    sub->SetIsChanged(true);
    resources->SetIsChanged(true);
    // The element made its lists from the entries before this one: it is made again on next use.
    DropResource();
}

int TqvPDPage::GetFormFieldCount()
{
    if (FFormFieldsRead)
        return static_cast<int>(FFormFields.size());
    FFormFieldsRead = true;
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    if (!annots || !annots->IsArray())
        return 0;
    auto* list = static_cast<TqvPDArray*>(annots);
    std::unordered_set<uint32_t> seenNumbers;
    std::unordered_set<const TqvPDBaseObject*> seenDirect;
    for (int i = 0; i < list->GetLength(); ++i) {
        TqvPDBaseObject* annot = list->Get(i);
        if (!annot || !annot->IsDict())
            continue;
        if (!(annot->IsDirect() ? seenDirect.insert(annot).second : seenNumbers.insert(annot->GetObjNumber()).second))
            continue;
        std::unique_ptr<TqvPDFormField> group;
        if (auto field = TqvPDFormField::MakeWidgetField(FParentDoc, this, annot, group)) {
            FFormFields.push_back(std::move(field));
            if (group)
                FGroupParents.push_back(std::move(group));
        }
    }
    return static_cast<int>(FFormFields.size());
}

TqvPDFormField* TqvPDPage::GetFormField(int Index)
{
    if (Index < 1 || Index > GetFormFieldCount())
        return nullptr;
    return FFormFields[static_cast<size_t>(Index - 1)].get();
}

TqvPDDictionary* TqvPDPage::PageDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

void TqvPDPage::SetInheritedProp(std::unique_ptr<TqvPDInheritedProperty> Value)
{
    FInheritedProp = std::move(Value);
}

TqvPDDictionary* TqvPDPage::ParentHolding(const AnsiString& Key) const
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return nullptr;
    std::unordered_set<const TqvPDBaseObject*> seen;
    TqvPDBaseObject* node = page->LookUp("Parent");
    for (int i = 0; i < kMaxParentChain && IsTreeNode(node) && seen.insert(node).second; ++i) {
        auto* d = static_cast<TqvPDDictionary*>(node);
        if (d->LookupRefObj(Key))
            return d;
        node = d->LookUp("Parent");
    }
    return nullptr;
}

TqvPDBaseObject* TqvPDPage::FindInheritable(const AnsiString& Key, TqvPDDictionary** Holder)
{
    TqvPDDictionary* holder = nullptr;
    if (TqvPDDictionary* page = PageDict(); page && page->LookupRefObj(Key))
        holder = page;
    else if (FInheritedProp) {
        if (TqvPDInheritedProperty* p = FInheritedProp->Holder(Key))
            holder = static_cast<TqvPDDictionary*>(p->GetBaseObject());
    } else
        holder = ParentHolding(Key);
    if (Holder)
        *Holder = holder;
    return holder ? holder->LookUp(Key) : nullptr;
}

TqvPDRect* TqvPDPage::OwnBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache)
{
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* box = page ? page->LookUp(Key) : nullptr;
    // A null value is no value: the box is inherited or defaulted as when the key is absent.
    if (!box || box->IsNull())
        return nullptr;
    if (!box->IsArray())
        throw ExBadPage();
    Cache = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    return Cache.get();
}

TqvPDRect* TqvPDPage::GetMediabox()
{
    if (FMediaBox)
        return FMediaBox.get();
    if (OwnBox("MediaBox", FMediaBox)) {
        FOwnMediaBox = true;
        FIsInheritedMediaBox = false;
        return FMediaBox.get();
    }
    // Up the /Parent chain: a node whose /MediaBox is not an array is passed over.
    TqvPDDictionary* page = PageDict();
    std::unordered_set<const TqvPDBaseObject*> seen;
    TqvPDBaseObject* node = page ? page->LookUp("Parent") : nullptr;
    for (int i = 0; i < kMaxParentChain && node && node->IsDict("Pages") && seen.insert(node).second; ++i) {
        auto* d = static_cast<TqvPDDictionary*>(node);
        TqvPDBaseObject* box = d->LookUp("MediaBox");
        if (box && box->IsArray()) {
            FMediaBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
            FOwnMediaBox = false;
            FIsInheritedMediaBox = false;
            return FMediaBox.get();
        }
        node = d->LookUp("Parent");
    }
    if (!FInheritedProp)
        return nullptr;
    FIsInheritedMediaBox = true;
    return FInheritedProp->GetMediaBox();
}

TqvPDRect* TqvPDPage::GetCropbox()
{
    if (FCropBox)
        return FCropBox.get();
    if (OwnBox("CropBox", FCropBox)) {
        FOwnCropBox = true;
        FIsInheritedCropBox = false;
        return FCropBox.get();
    }
    if (FInheritedProp) {
        FIsInheritedCropBox = true;
        return FInheritedProp->GetCropBox();
    }
    TqvPDDictionary* holder = ParentHolding("CropBox");
    TqvPDBaseObject* box = holder ? holder->LookUp("CropBox") : nullptr;
    if (!box || !box->IsArray())
        return nullptr;
    FCropBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    FOwnCropBox = false;
    FIsInheritedCropBox = true;
    return FCropBox.get();
}

TqvPDRect* TqvPDPage::GetBleedbox()
{
    if (!FBleedBox && !OwnBox("BleedBox", FBleedBox))
        FBleedBox = std::make_unique<TqvPDRect>();
    return FBleedBox.get();
}

TqvPDRect* TqvPDPage::GetTrimBox()
{
    if (!FTrimBox && !OwnBox("TrimBox", FTrimBox))
        FTrimBox = std::make_unique<TqvPDRect>();
    return FTrimBox.get();
}

int TqvPDPage::GetRotate()
{
    TqvPDBaseObject* r = FindInheritable("Rotate");
    if (!r || !r->IsInteger())
        return 0;
    return static_cast<int>(NormalizeRotation(static_cast<TqvPDInteger*>(r)->GetValue()));
}

void TqvPDPage::SetRotate(int Value)
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    const int64_t stored = Value % 360;
    TqvPDBaseObject* own = page->LookUp("Rotate");
    if (own && own->IsInteger()) {
        static_cast<TqvPDInteger*>(own)->SetValue(stored);
        own->SetIsChanged(true);
        page->SetIsChanged(true);
    } else
        page->SetKeyValue("Rotate", std::make_unique<TqvPDInteger>(stored));
}

TqvPageSize TqvPDPage::GetPageSize()
{
    TqvPDRect box;
    if (!GetVisibleBox(box))
        return {612, 792};
    return {std::fabs(box.GetRight() - box.GetLeft()), std::fabs(box.GetBottom() - box.GetTop())};
}

double TqvPDPage::TopDownY(double Y)
{
    const TqvPageSize size = GetPageSize();
    const int rotate = GetRotate();
    const double h = (rotate == 90 || rotate == 270) ? size.Width : size.Height;
    return h == 0 ? 0 : h - Y;
}

void TqvPDPage::SeenMatrix(int ARotate, TqvPDMatrix& M)
{
    const double pw = GetPageWidth(), ph = GetPageHeight();
    double ox = 0, oy = 0;
    TqvPDRect box;
    if (GetVisibleBox(box)) {
        ox = std::min(box.GetLeft(), box.GetRight());
        oy = std::min(box.GetTop(), box.GetBottom());
    }
    switch (ARotate) {
    // A page turned clockwise: the seen bottom edge is the box's left edge.
    case 90: M.SetValues(0, 1, -1, 0, pw + ox, oy); break;
    case 180: M.SetValues(-1, 0, 0, -1, pw + ox, ph + oy); break;
    case 270: M.SetValues(0, -1, 1, 0, ox, ph + oy); break;
    default: M.SetValues(1, 0, 0, 1, ox, oy);
    }
}

double TqvPDPage::SeenHeight(int ARotate)
{
    return ARotate == 90 || ARotate == 270 ? GetPageWidth() : GetPageHeight();
}

void TqvPDPage::SeenToUser(double X, double Y, int ARotate, double& U, double& V)
{
    TqvPDMatrix m;
    SeenMatrix(ARotate, m);
    m.Transform(X, SeenHeight(ARotate) - Y, U, V);
}

void TqvPDPage::SetBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache, bool& Own, bool& Inherited,
                       double ALeft, double ATop, double ARight, double ABottom)
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    if (!Cache || !Own) {
        TqvPDBaseObject* existing = page->LookUp(Key);
        if (existing && existing->IsArray()) {
            Cache = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(existing));
        } else {
            auto array = std::make_unique<TqvPDArray>(page->GetParentDoc());
            for (double v : {ALeft, ATop, ARight, ABottom})
                array->Add(std::make_unique<TqvPDReal>(v));
            auto* raw = array.get();
            page->SetKeyValue(Key, std::move(array));
            Cache = std::make_unique<TqvPDRect>(raw);
            Own = true;
            Inherited = false;
            return;
        }
    }
    Cache->SetLeft(ALeft);
    Cache->SetRight(ARight);
    Cache->SetTop(ATop);
    Cache->SetBottom(ABottom);
    if (TqvPDArray* array = Cache->GetArray())
        array->SetIsChanged(true);
    page->SetIsChanged(true);
    Own = true;
    Inherited = false;
}

void TqvPDPage::SetMediaBox(double ALeft, double ATop, double ARight, double Abottom)
{
    SetBox("MediaBox", FMediaBox, FOwnMediaBox, FIsInheritedMediaBox, ALeft, ATop, ARight, Abottom);
}

void TqvPDPage::SetCropBox(double ALeft, double ATop, double ARight, double Abottom)
{
    SetBox("CropBox", FCropBox, FOwnCropBox, FIsInheritedCropBox, ALeft, ATop, ARight, Abottom);
}

int TqvPDPage::GetDuration()
{
    if (!FDuration) {
        TqvPDDictionary* page = PageDict();
        TqvPDBaseObject* dur = page ? page->LookUp("Dur") : nullptr;
        if (!dur)
            return 0;
        if (!dur->IsNumber())
            throw ExBadPage();
        FDuration = dur;
    }
    if (FDuration->IsInteger())
        return static_cast<int>(static_cast<TqvPDInteger*>(FDuration)->GetValue());
    return static_cast<int>(SaturateToInt64(std::nearbyint(FDuration->GetNumberValue())));
}

void TqvPDPage::SetDuration(int Value)
{
    if (!FDuration)
        return;
    if (FDuration->IsInteger())
        static_cast<TqvPDInteger*>(FDuration)->SetValue(Value);
    else
        static_cast<TqvPDReal*>(FDuration)->SetValue(Value);
    FDuration->SetIsChanged(true);
}

bool TqvPDPage::AddThumbnail(TStream* AImageStream, double AImageWidth, double AImageHeight)
{
    TqvPDDictionary* page = PageDict();
    if (!page || !FParentDoc || !AImageStream)
        return false;
    // An image of whole samples only; its data must fill it exactly.
    constexpr double kMaxSide = 1 << 16;
    if (!(AImageWidth >= 1 && AImageWidth <= kMaxSide && AImageHeight >= 1 && AImageHeight <= kMaxSide) ||
        AImageWidth != std::floor(AImageWidth) || AImageHeight != std::floor(AImageHeight))
        return false;
    const int64_t width = static_cast<int64_t>(AImageWidth), height = static_cast<int64_t>(AImageHeight);
    if (AImageStream->GetSize() != width * height * 3)
        return false;
    Bytes data(static_cast<size_t>(width * height * 3));
    AImageStream->Seek(0, TSeekOrigin::soBeginning);
    if (AImageStream->Read(data.data(), static_cast<int64_t>(data.size())) != static_cast<int64_t>(data.size()))
        return false;
    TqvPDObjectDoc* doc = page->GetParentDoc();
    auto dict = std::make_unique<TqvPDDictionary>(doc);
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(data.size())));
    dict->Add("Type", std::make_unique<TqvPDName>("XObject"));
    dict->Add("Subtype", std::make_unique<TqvPDName>("Image"));
    dict->Add("Width", std::make_unique<TqvPDInteger>(width));
    dict->Add("Height", std::make_unique<TqvPDInteger>(height));
    dict->Add("BitsPerComponent", std::make_unique<TqvPDInteger>(8));
    dict->Add("ColorSpace", std::make_unique<TqvPDName>("DeviceRGB"));
    const uint64_t size = data.size();
    auto* store = new TMemoryStream(std::move(data));
    auto stream = TqvPDFilterManager::GetFilter(std::move(dict), new TqvMemoryStream(store, 0, size, true, true));
    stream->SetIsChanged(true);
    TqvPDBaseObject* thumb = FParentDoc->AddNewObject(std::move(stream));
    page->SetKeyValue("Thumb", std::make_unique<TqvPDIndirectRef>(TqvObjNum(thumb->GetObjNumber()),
                                                                  TqvGenNum(thumb->GetGenNumber())));
    page->SetIsChanged(true);
    return true;
}

namespace {

// The /S name and the further entries of each transition effect.
struct TTransitionEntry {
    const char* Style;
    const char* Dm;
    const char* M;
    int Di;
};

TTransitionEntry TransitionOf(TqvPDTransitionEffect Effect)
{
    switch (Effect) {
    case teSplitHorizontalInward: return {"Split", "H", "I", -1};
    case teSplitHorizontalOutward: return {"Split", "H", "O", -1};
    case teSplitVerticalInward: return {"Split", "V", "I", -1};
    case teSplitVerticalOutward: return {"Split", "V", "O", -1};
    case teBlindsHorizontal: return {"Blinds", "H", nullptr, -1};
    case teBlindsVertical: return {"Blinds", "V", nullptr, -1};
    case teBoxInward: return {"Box", nullptr, "I", -1};
    case teBoxOutward: return {"Box", nullptr, "O", -1};
    case teWipeLeftToRight: return {"Wipe", nullptr, nullptr, 0};
    case teWipeBottomToTop: return {"Wipe", nullptr, nullptr, 90};
    case teWipeRightToLeft: return {"Wipe", nullptr, nullptr, 180};
    case teWipeTopToBottom: return {"Wipe", nullptr, nullptr, 270};
    case teDissolve: return {"Dissolve", nullptr, nullptr, -1};
    case teGlitterLeftToRight: return {"Glitter", nullptr, nullptr, 0};
    case teGlitterTopToBottom: return {"Glitter", nullptr, nullptr, 270};
    case teGlitterTopLeftToBottomRight: return {"Glitter", nullptr, nullptr, 315};
    case teNone:
    default: return {"R", nullptr, nullptr, -1};
    }
}

} // namespace

void TqvPDPage::SetPageTransitionEffect(float Duration, TqvPDTransitionEffect TransitionEffect)
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    TqvPDObjectDoc* doc = page->GetParentDoc();
    // Every entry a lookup could find goes (a dictionary may hold a key twice), and with it the
    // duration read before.
    FDuration = nullptr;
    for (const char* key : {"Dur", "Trans"})
        while (page->GetDict()->FindEntry(key) >= 0)
            page->Remove(key);
    const TTransitionEntry e = TransitionOf(TransitionEffect);
    auto trans = std::make_unique<TqvPDDictionary>(doc);
    trans->Add("Type", std::make_unique<TqvPDName>("Trans"));
    trans->Add("D", std::make_unique<TqvPDReal>(Duration));
    trans->Add("S", std::make_unique<TqvPDName>(e.Style));
    if (e.Dm)
        trans->Add("Dm", std::make_unique<TqvPDName>(e.Dm));
    if (e.M)
        trans->Add("M", std::make_unique<TqvPDName>(e.M));
    if (e.Di >= 0)
        trans->Add("Di", std::make_unique<TqvPDInteger>(e.Di));
    page->Add("Dur", std::make_unique<TqvPDReal>(Duration));
    page->Add("Trans", std::move(trans));
    page->SetIsChanged(true);
}

TqvPDResource* TqvPDPage::GetResource()
{
    if (FResource)
        return FResource.get();
    TqvPDDictionary* page = PageDict();
    if (TqvPDBaseObject* res = page ? page->LookUp("Resources") : nullptr) {
        FResource = std::make_unique<TqvPDResource>(FParentDoc, this, res);
        return FResource.get();
    }
    if (FInheritedProp)
        return FInheritedProp->GetResource();
    TqvPDDictionary* holder = ParentHolding("Resources");
    if (TqvPDBaseObject* res = holder ? holder->LookUp("Resources") : nullptr) {
        FResource = std::make_unique<TqvPDResource>(FParentDoc, this, res);
        return FResource.get();
    }
    return nullptr;
}

void TqvPDPage::Update()
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    page->SetIsChanged(true);
    page->SetIsWritten(false);
    UpdateFormFieldChanges();
    if (TqvPDResource* res = GetResource())
        res->Update();
    TqvPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    if (parent && !parent->IsDirect()) {
        page->Remove("Parent");
        page->Add("Parent", std::make_unique<TqvPDIndirectRef>(TqvObjNum(parent->GetObjNumber()),
                                                               TqvGenNum(parent->GetGenNumber())));
    }
}

void TqvPDPage::DropResource()
{
    if (FResourcesHeld && FResource) {
        FHeldResources.push_back(std::move(FResource));
        FResourcesHeld = false;
    }
    FResource.reset();
}

void TqvPDPage::FreeResources()
{
    FMediaBox.reset();
    FCropBox.reset();
    FBleedBox.reset();
    FTrimBox.reset();
    // Resources the page takes from its property stay while held (the property keeps them).
    const bool inheritedHeld = FResourcesHeld && !FResource;
    DropResource();
    if (!DoNotFreeContents) {
        FContents.reset();
        // The drawing stream belonged to the contents.
        FCurrentCS = nullptr;
    }
    FOwnMediaBox = FOwnCropBox = false;
    // The property cannot be made again by the page: only its caches go.
    if (FInheritedProp && !inheritedHeld)
        FInheritedProp->FreeCaches();
}

// ---- copying pages and objects from another document ----

namespace {

std::unique_ptr<TqvPDIndirectRef> RefTo(uint32_t Number)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Number), TqvGenNum(0));
}

bool IsEmptyDict(TqvPDBaseObject* Obj)
{
    return Obj->IsDict() && static_cast<TqvPDDictionary*>(Obj)->GetLength() == 0;
}

// Copies object graphs of a source document into a target document. Direct containers are
// copied recursively under the nesting guard; indirect objects are registered (and mapped) as
// empty shells when first reached and filled from a work list, so that chains and cycles of
// references use no machine stack.
class TqvObjectCopier {
public:
    TqvObjectCopier(TqvPDElementDoc* Facade, TqvPDObjectDoc* Target, TqvObjNumberMapping& Map)
        : FFacade(Facade), FTarget(Target), FMap(Map)
    {
    }

    // The copy of a value as stored in a container (a reference, or a direct object) whose
    // resolved value is Resolved: a reference to the copy of an indirect object, a direct copy
    // of a direct one; nullptr when nothing is copied.
    std::unique_ptr<TqvPDBaseObject> CopyValue(TqvPDBaseObject* Stored, TqvPDBaseObject* Resolved)
    {
        if (!Stored || !Resolved)
            return nullptr;
        if (Stored->IsIndirectRef() || !Resolved->IsDirect()) {
            if (Resolved->IsIndirectRef())
                return nullptr;
            uint32_t number = 0;
            return CopyIndirect(Resolved, number) ? RefTo(number) : nullptr;
        }
        return CopyDirect(Resolved);
    }

    // A new page dictionary copied from Source (never taken from the mapping), recorded as the
    // copy of Source from now on.
    TqvPDDictionary* CopyPageDict(TqvPDDictionary* Source)
    {
        auto* copy = static_cast<TqvPDDictionary*>(Register(std::make_unique<TqvPDDictionary>(FTarget)));
        if (!Source->IsDirect())
            FMap.Set(Source->GetObjNumber(), copy->GetObjNumber());
        FillDict(Source, copy);
        return copy;
    }

    // Fills every shell made so far, then gives the stream copies their data.
    void Run()
    {
        while (!FQueue.empty()) {
            TPending p = FQueue.back();
            FQueue.pop_back();
            if (p.Source->IsDict())
                FillDict(static_cast<TqvPDDictionary*>(p.Source), static_cast<TqvPDDictionary*>(p.Copy));
            else if (p.Source->IsArray())
                FillArray(static_cast<TqvPDArray*>(p.Source), static_cast<TqvPDArray*>(p.Copy));
            else if (p.Source->IsStream()) {
                auto* source = static_cast<TqvPDStream*>(p.Source);
                auto* copy = static_cast<TqvPDStream*>(p.Copy);
                auto dict = std::make_unique<TqvPDDictionary>(FTarget);
                if (TqvPDDictionary* sourceDict = source->Dict())
                    FillDict(sourceDict, dict.get());
                copy->SetDict(std::move(dict));
                FStreams.push_back(p);
            }
        }
        // Filter parameters are read when the data is set: every shell is filled by now.
        for (const TPending& p : FStreams) {
            Bytes data;
            try {
                data = static_cast<TqvPDStream*>(p.Source)->ReadEncoded();
            } catch (const std::exception&) {
                data.clear();
            }
            static_cast<TqvPDStream*>(p.Copy)->SetEncodedData(std::move(data));
        }
        FStreams.clear();
    }

private:
    struct TPending {
        TqvPDBaseObject* Source;
        TqvPDBaseObject* Copy;
    };

    TqvPDBaseObject* Register(std::unique_ptr<TqvPDBaseObject> Obj)
    {
        Obj->SetIsChanged(true);
        Obj->SetIsWritten(false);
        TqvPDBaseObject* added = FFacade->AddNewObject(std::move(Obj));
        FMap.MarkMade(added->GetObjNumber());
        return added;
    }

    // Number receives the target number of the copy of the indirect object Obj; false when Obj
    // copies to nothing.
    bool CopyIndirect(TqvPDBaseObject* Obj, uint32_t& Number)
    {
        // Copying within one document, an object the copying made is the target's already (a
        // number the source left dangling may be taken by a new object): it is referred to as
        // it is, so the copy never walks into its own output.
        if (FMap.IsMade(Obj->GetObjNumber()) && DocOf(Obj) == FTarget) {
            Number = Obj->GetObjNumber();
            return true;
        }
        if (FMap.Find(Obj->GetObjNumber(), Number) && FTarget->GetObject(Number))
            return true;
        if (Obj->IsDict() && (Obj->IsDict("Pages") || IsEmptyDict(Obj)))
            return false;
        std::unique_ptr<TqvPDBaseObject> shell;
        if (Obj->IsDict())
            shell = std::make_unique<TqvPDDictionary>(FTarget);
        else if (Obj->IsArray())
            shell = std::make_unique<TqvPDArray>(FTarget);
        else if (Obj->IsStream())
            shell = std::make_unique<TqvPDStream>(FTarget);
        else if (auto scalar = CopyScalar(Obj))
            shell = std::move(scalar);
        else
            return false;
        const bool container = Obj->IsDict() || Obj->IsArray() || Obj->IsStream();
        TqvPDBaseObject* copy = Register(std::move(shell));
        Number = copy->GetObjNumber();
        // Recorded before any entry is copied, so that a cycle back to Obj finds the copy.
        FMap.Set(Obj->GetObjNumber(), Number);
        if (container)
            FQueue.push_back({Obj, copy});
        return true;
    }

    static TqvPDObjectDoc* DocOf(TqvPDBaseObject* Obj)
    {
        if (Obj->IsDict())
            return static_cast<TqvPDDictionary*>(Obj)->GetParentDoc();
        if (Obj->IsArray())
            return static_cast<TqvPDArray*>(Obj)->GetParentDoc();
        if (Obj->IsStream())
            return static_cast<TqvPDStream*>(Obj)->GetParentDoc();
        return nullptr;
    }

    static std::unique_ptr<TqvPDBaseObject> CopyScalar(TqvPDBaseObject* Obj)
    {
        if (!(Obj->IsBoolean() || Obj->IsInteger() || Obj->IsReal() || Obj->IsString() || Obj->IsName() ||
              Obj->IsNull()))
            return nullptr;
        auto copy = Obj->Clone();
        copy->SetObjNumber(TqvPDBaseObject::kDirect);
        copy->SetGenNumber(TqvPDBaseObject::kDirect);
        copy->SetIsChanged(true);
        copy->SetIsWritten(false);
        return copy;
    }

    std::unique_ptr<TqvPDBaseObject> CopyDirect(TqvPDBaseObject* Obj)
    {
        if (Obj->IsDict()) {
            if (Obj->IsDict("Pages") || IsEmptyDict(Obj))
                return nullptr;
            auto copy = std::make_unique<TqvPDDictionary>(FTarget);
            FillDict(static_cast<TqvPDDictionary*>(Obj), copy.get());
            return copy;
        }
        if (Obj->IsArray()) {
            auto copy = std::make_unique<TqvPDArray>(FTarget);
            FillArray(static_cast<TqvPDArray*>(Obj), copy.get());
            return copy;
        }
        if (Obj->IsStream()) {
            // A stream is always written as an indirect object.
            TqvPDBaseObject* copy = Register(std::make_unique<TqvPDStream>(FTarget));
            FQueue.push_back({Obj, copy});
            return RefTo(copy->GetObjNumber());
        }
        return CopyScalar(Obj);
    }

    void FillDict(TqvPDDictionary* Source, TqvPDDictionary* Copy)
    {
        TqvNestingGuard guard;
        TqvDict* list = Source->GetDict();
        if (guard.TooDeep() || list->FBusy)
            return;
        TqvBusyFlag busy(list->FBusy);
        const bool page = Source->IsDict("Page");
        for (int i = 0; i < Source->GetLength(); ++i) {
            const AnsiString key = Source->GetKey(i);
            // Links up and out of the copied graph (page tree, owning page, fields, articles,
            // destinations in the source document).
            if (key == "Parent" || key == "P" || key == "Dest" || key == "DPart" || (page && key == "B"))
                continue;
            if (auto value = CopyValue(Source->GetValueRefObj(i), Source->GetValue(i)))
                Copy->Add(key, std::move(value));
        }
        Copy->SetIsChanged(true);
    }

    void FillArray(TqvPDArray* Source, TqvPDArray* Copy)
    {
        TqvNestingGuard guard;
        TqvArray* list = Source->GetArray();
        if (guard.TooDeep() || list->FBusy)
            return;
        TqvBusyFlag busy(list->FBusy);
        for (int i = 0; i < Source->GetLength(); ++i) {
            auto value = CopyValue(Source->GetRefObj(i), Source->Get(i));
            // Positions matter in arrays: what copies to nothing leaves a null.
            Copy->Add(value ? std::move(value) : std::make_unique<TqvPDNull>());
        }
        Copy->SetIsChanged(true);
    }

    TqvPDElementDoc* FFacade;
    TqvPDObjectDoc* FTarget;
    TqvObjNumberMapping& FMap;
    std::vector<TPending> FQueue;
    std::vector<TPending> FStreams;
};

// Entries a widget takes from the fields above it when it is copied without them.
const char* const kFieldInheritable[] = {"FT", "Ff", "V", "DV", "DA", "Q", "Opt", "MaxLen", "TI", "I"};

// Up to this many fields above a widget are followed.
constexpr int kMaxFieldChain = 256;

// A text string for a PDF file: PDFDocEncoding bytes when ASCII, else UTF-16BE with a mark.
std::unique_ptr<TqvPDString> TextString(const WideString& Text)
{
    bool ascii = true;
    for (char16_t c : Text)
        if (c >= 0x80)
            ascii = false;
    AnsiString bytes;
    if (ascii) {
        for (char16_t c : Text)
            bytes += static_cast<char>(c);
    } else {
        bytes = "\xFE\xFF";
        for (char16_t c : Text) {
            bytes += static_cast<char>(c >> 8);
            bytes += static_cast<char>(c & 0xFF);
        }
    }
    return std::make_unique<TqvPDString>(bytes, false);
}

// A widget copied without its field: the copy becomes a field of its own, taking the entries it
// inherited and its full name.
void FoldFieldInto(TqvPDDictionary* Widget, TqvPDDictionary* Copy, TqvObjectCopier& Copier)
{
    std::vector<TqvPDDictionary*> chain;
    std::unordered_set<const TqvPDBaseObject*> seen{Widget};
    TqvPDBaseObject* node = Widget->LookUp("Parent");
    while (node && node->IsDict() && chain.size() < static_cast<size_t>(kMaxFieldChain) && seen.insert(node).second) {
        chain.push_back(static_cast<TqvPDDictionary*>(node));
        node = chain.back()->LookUp("Parent");
    }
    if (chain.empty())
        return;
    for (const char* key : kFieldInheritable) {
        if (Copy->LookupRefObj(key))
            continue;
        for (TqvPDDictionary* field : chain)
            if (TqvPDBaseObject* stored = field->LookupRefObj(key)) {
                if (auto value = Copier.CopyValue(stored, field->LookUp(key)))
                    Copy->Add(key, std::move(value));
                break;
            }
    }
    WideString name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (TqvPDBaseObject* t = (*it)->LookUp("T"); t && t->IsString())
            name += (name.empty() ? u"" : u".") + PDTextOf(t);
    if (TqvPDBaseObject* t = Widget->LookUp("T"); t && t->IsString())
        name += (name.empty() ? u"" : u".") + PDTextOf(t);
    if (!name.empty())
        Copy->SetKeyValue("T", TextString(name));
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

// What the copied widgets relied on in the source form: appearances made by the viewer, the
// default appearance string and the fonts it names.
void TakeFormDefaults(TqvPDDictionary* SourceForm, TqvPDDictionary* Form, const std::vector<TqvPDBaseObject*>& Widgets,
                      TqvObjectCopier& Copier)
{
    TqvPDBaseObject* need = SourceForm->LookUp("NeedAppearances");
    if (need && need->IsBoolean() && static_cast<TqvPDBoolean*>(need)->GetValue())
        Form->SetKeyValue("NeedAppearances", std::make_unique<TqvPDBoolean>(true));
    if (TqvPDBaseObject* da = SourceForm->LookupRefObj("DA"))
        for (TqvPDBaseObject* w : Widgets)
            if (auto* widget = AsDict(w); widget && !widget->LookupRefObj("DA"))
                if (auto value = Copier.CopyValue(da, SourceForm->LookUp("DA")))
                    widget->Add("DA", std::move(value));
    TqvPDDictionary* sourceDR = AsDict(SourceForm->LookUp("DR"));
    if (!sourceDR)
        return;
    TqvPDDictionary* dr = AsDict(Form->LookUp("DR"));
    if (!dr) {
        if (auto value = Copier.CopyValue(SourceForm->LookupRefObj("DR"), sourceDR))
            Form->Add("DR", std::move(value));
        Copier.Run();
        return;
    }
    // Fonts of the source's /DR that the target's lacks.
    TqvPDDictionary* sourceFonts = AsDict(sourceDR->LookUp("Font"));
    if (!sourceFonts)
        return;
    TqvPDDictionary* fonts = AsDict(dr->LookUp("Font"));
    if (!fonts) {
        auto made = std::make_unique<TqvPDDictionary>(dr->GetParentDoc());
        fonts = made.get();
        dr->SetKeyValue("Font", std::move(made));
    }
    for (int i = 0; i < sourceFonts->GetLength(); ++i) {
        const AnsiString key = sourceFonts->GetKey(i);
        if (!fonts->LookupRefObj(key))
            if (auto value = Copier.CopyValue(sourceFonts->GetValueRefObj(i), sourceFonts->GetValue(i)))
                fonts->Add(key, std::move(value));
    }
    fonts->SetIsChanged(true);
    dr->SetIsChanged(true);
    Copier.Run();
}

std::unique_ptr<TqvPDArray> BoxArray(TqvPDObjectDoc* Doc, double Left, double Top, double Right, double Bottom)
{
    auto array = std::make_unique<TqvPDArray>(Doc);
    for (double v : {Left, Top, Right, Bottom})
        array->Add(std::make_unique<TqvPDReal>(v));
    return array;
}

} // namespace

TqvPDObjectDoc* TqvPDPage::ObjectDoc() const
{
    if (FParentDoc && FParentDoc->GetBaseDoc())
        return FParentDoc->GetBaseDoc();
    if (TqvPDDictionary* own = PageDict())
        return own->GetParentDoc();
    TqvPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    return parent && parent->IsDict() ? static_cast<TqvPDDictionary*>(parent)->GetParentDoc() : nullptr;
}

uint64_t TqvPDPage::MappingKey() const
{
    // Pages outside a tree (made for a copy) fall back on the document's address.
    if (auto* tree = dynamic_cast<TqvPDPageTree*>(FParentElement))
        return tree->GetSerial();
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ObjectDoc())) | (uint64_t{1} << 63);
}

TqvPDDictionary* TqvPDPage::CatalogDict() const
{
    // The page tree's parent element is the catalog.
    TqvPDElement* tree = FParentElement;
    TqvPDElement* catalog = tree ? tree->GetParentElement() : nullptr;
    if (TqvPDDictionary* dict = AsDict(catalog ? catalog->GetBaseObject() : nullptr))
        return dict;
    if (FParentDoc && FParentDoc->GetBaseDoc()) {
        try {
            return AsDict(FParentDoc->GetBaseDoc()->GetDocRoot());
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<TqvPDBaseObject> TqvPDPage::DuplicateObject(TqvPDBaseObject* Source,
                                                            TqvObjNumberMapping& AOldObjNumberMappingList)
{
    TqvPDObjectDoc* target = ObjectDoc();
    if (!Source || !target || !FParentDoc)
        return nullptr;
    AOldObjNumberMappingList.Bind(MappingKey());
    TqvObjectCopier copier(FParentDoc, target, AOldObjNumberMappingList);
    auto copy = copier.CopyValue(Source, Source);
    copier.Run();
    return copy;
}

void TqvPDPage::Assign(TqvPDPage* Page, TqvObjNumberMapping& AOldObjNumberMappingList)
{
    TqvPDDictionary* source = Page ? Page->PageDict() : nullptr;
    TqvPDObjectDoc* target = ObjectDoc();
    if (!source || !target || !FParentDoc)
        return;
    AOldObjNumberMappingList.Bind(MappingKey());
    TqvObjectCopier copier(FParentDoc, target, AOldObjNumberMappingList);

    // A copy made before (through a link, or for another insertion) is taken over unless it is
    // already a page of this document: one dictionary listed twice in the tree is no page tree.
    TqvPDDictionary* copy = nullptr;
    uint32_t earlier = 0;
    auto* tree = dynamic_cast<TqvPDPageTree*>(FParentElement);
    if (!source->IsDirect() && AOldObjNumberMappingList.Find(source->GetObjNumber(), earlier) &&
        (!tree || tree->IndexOfObjNumber(earlier) == 0))
        copy = AsDict(target->GetObject(earlier));
    if (!copy)
        copy = copier.CopyPageDict(source);
    FreeResources();
    FBaseObject = copy;

    // What the page inherited from the source page tree, whose nodes are not copied.
    if (!copy->LookupRefObj("Resources")) {
        TqvPDDictionary* holder = nullptr;
        Page->FindInheritable("Resources", &holder);
        if (holder)
            if (auto res = copier.CopyValue(holder->LookupRefObj("Resources"), holder->LookUp("Resources")))
                copy->Add("Resources", std::move(res));
    }
    copier.Run();

    // Annotations point at their new page; a popup keeps its markup annotation when both came
    // along, a widget copied without its field becomes a field of its own.
    TqvPDArray* sourceAnnots = AsArray(source->LookUp("Annots"));
    TqvPDArray* annots = AsArray(copy->LookUp("Annots"));
    std::vector<TqvPDBaseObject*> widgets;
    if (sourceAnnots && annots && sourceAnnots->GetLength() == annots->GetLength()) {
        for (int i = 0; i < annots->GetLength(); ++i) {
            TqvPDDictionary* from = AsDict(sourceAnnots->Get(i));
            TqvPDDictionary* to = AsDict(annots->Get(i));
            if (!from || !to || to == copy)
                continue;
            if (from->LookupRefObj("P"))
                to->SetKeyValue("P", RefTo(copy->GetObjNumber()));
            TqvPDBaseObject* parent = from->LookupRefObj("Parent");
            uint32_t parentCopy = 0;
            if (parent && parent->IsIndirectRef() &&
                AOldObjNumberMappingList.Find(parent->GetObjNumber(), parentCopy) && target->GetObject(parentCopy))
                to->SetKeyValue("Parent", RefTo(parentCopy));
            else if (from->LookUp("Subtype") && from->LookUp("Subtype")->IsName("Widget"))
                FoldFieldInto(from, to, copier);
            if (!to->IsDirect() && to->LookUp("Subtype") && to->LookUp("Subtype")->IsName("Widget") &&
                !to->LookupRefObj("Parent"))
                widgets.push_back(to);
        }
        copier.Run();
    }

    if (!widgets.empty()) {
        if (TqvPDDictionary* catalog = CatalogDict()) {
            TqvPDDictionary* sourceCatalog = Page->CatalogDict();
            TqvPDDictionary* sourceForm = sourceCatalog ? AsDict(sourceCatalog->LookUp("AcroForm")) : nullptr;
            TqvPDDictionary* form = AsDict(catalog->LookUp("AcroForm"));
            if (!form) {
                auto made = std::make_unique<TqvPDDictionary>(catalog->GetParentDoc());
                made->Add("NeedAppearances", std::make_unique<TqvPDBoolean>(false));
                form = made.get();
                catalog->SetKeyValue("AcroForm", std::move(made));
            }
            if (sourceForm)
                TakeFormDefaults(sourceForm, form, widgets, copier);
            TqvPDArray* fields = AsArray(form->LookUp("Fields"));
            if (!fields) {
                auto made = std::make_unique<TqvPDArray>(form->GetParentDoc());
                fields = made.get();
                form->SetKeyValue("Fields", std::move(made));
            }
            std::unordered_set<uint32_t> listed;
            for (int i = 0; i < fields->GetLength(); ++i)
                if (TqvPDBaseObject* f = fields->GetRefObj(i); f && f->IsIndirectRef())
                    listed.insert(f->GetObjNumber());
            for (TqvPDBaseObject* w : widgets)
                if (listed.insert(w->GetObjNumber()).second)
                    fields->Add(RefTo(w->GetObjNumber()));
            fields->SetIsChanged(true);
            form->SetIsChanged(true);
            catalog->SetIsChanged(true);
        }
    }

    // Boxes, which may have come from the source page tree. A page must have a media box: one
    // without any anywhere gets the default letter size.
    // A source box that is no array was copied as it is and counts as none here.
    std::array<double, 4> media{0, 0, 612, 792};
    try {
        if (TqvPDRect* box = Page->GetMediabox())
            media = {box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom()};
    } catch (const ExBadPage&) {
    }
    if (!copy->LookupRefObj("MediaBox"))
        copy->Add("MediaBox", BoxArray(target, media[0], media[1], media[2], media[3]));
    if (!copy->LookupRefObj("CropBox")) {
        std::array<double, 4> crop = media;
        try {
            if (TqvPDRect* box = Page->GetCropbox())
                crop = {box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom()};
        } catch (const ExBadPage&) {
        }
        copy->Add("CropBox", BoxArray(target, crop[0], crop[1], crop[2], crop[3]));
    }
    copy->SetIsChanged(true);
}

} // namespace qv


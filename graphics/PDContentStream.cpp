#include "graphics/PDContentStream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "core/BoundedStream.h"
#include "core/FilterStream.h"
#include "core/PDArray.h"
#include "core/PDCommand.h"
#include "core/PDDictionary.h"
#include "core/PDError.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDParser.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "graphics/OptionalContent.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDDeviceCMYKColorSpace.h"
#include "graphics/PDDeviceGrayColorSpace.h"
#include "graphics/PDDeviceRGBColorSpace.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDForm.h"
#include "graphics/PDGState.h"
#include "graphics/PDImage.h"
#include "graphics/PDInlineImage.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDPattern.h"
#include "graphics/PDPatternColorSpace.h"
#include "graphics/PDResource.h"
#include "graphics/PDState.h"
#include "graphics/PDXObject.h"
#include "fonts/PDEncoding.h"
#include "fonts/PDFont.h"

namespace qv {

namespace {

using TqvArgChecks = std::array<uint8_t, kMaxOperands + 1>;

// Check codes as digits, one per operand; with RepeatLast the last code covers every operand.
constexpr TqvArgChecks Checks(const char* Codes, bool RepeatLast = false)
{
    TqvArgChecks out{};
    for (auto& c : out)
        c = acNone;
    int i = 0;
    for (; Codes[i] != '\0'; ++i)
        out[i] = static_cast<uint8_t>(Codes[i] - '0');
    if (RepeatLast && i > 0)
        for (int k = i; k < kMaxOperands + 1; ++k)
            out[k] = out[i - 1];
    return out;
}

constexpr int CompareBytes(const char* A, const char* B)
{
    for (;; ++A, ++B) {
        const auto a = static_cast<unsigned char>(*A), b = static_cast<unsigned char>(*B);
        if (a != b || a == 0)
            return a < b ? -1 : (a > b ? 1 : 0);
    }
}

template <size_t N> constexpr bool SortedByBytes(const std::array<TqvOperator, N>& Table)
{
    for (size_t i = 1; i < N; ++i)
        if (CompareBytes(Table[i - 1].Op, Table[i].Op) >= 0)
            return false;
    return true;
}

bool Passes(const TqvPDBaseObject* Obj, uint8_t Check)
{
    switch (Check) {
    case acBoolean: return Obj->IsBoolean();
    case acInteger: return Obj->IsInteger();
    case acNumber: return Obj->IsNumber();
    case acString: return Obj->IsString();
    case acName: return Obj->IsName();
    case acArray: return Obj->IsArray();
    case acDictOrName: return Obj->IsDict() || Obj->IsName();
    case acNumberOrName: return Obj->IsNumber() || Obj->IsName();
    default: return false;
    }
}

// Operands that passed a number check.
double Num(const TqvPDBaseObject* Obj)
{
    if (Obj->IsInteger())
        return static_cast<double>(static_cast<const TqvPDInteger*>(Obj)->GetValue());
    if (Obj->IsReal())
        return static_cast<const TqvPDReal*>(Obj)->GetValue();
    return 0;
}

int IntOf(const TqvPDBaseObject* Obj)
{
    return static_cast<int>(std::clamp<int64_t>(static_cast<const TqvPDInteger*>(Obj)->GetValue(), INT_MIN, INT_MAX));
}

// Integers scale exactly, reals round half to even; anything but a number gives 0.
int64_t CompOf(const TqvPDBaseObject* Obj)
{
    if (Obj->IsInteger())
        return SaturateToInt64(static_cast<double>(static_cast<const TqvPDInteger*>(Obj)->GetValue()) * 65536.0);
    if (Obj->IsReal())
        return SaturateToInt64(std::nearbyint(static_cast<const TqvPDReal*>(Obj)->GetValue() * 65536.0));
    return 0;
}

TqvColor ColorOf(const TqvArgumentList& Args, int Count)
{
    TqvColor color;
    Count = std::min(Count, kMaxColorComps);
    for (int i = 0; i < Count; ++i)
        color.Comps[i] = CompOf(Args[i].get());
    return color;
}

// Streams being interpreted on this thread, innermost last: a form that draws itself, or
// nesting past the cap, is not run again.
thread_local std::vector<const TqvPDBaseObject*> tActiveRuns;
// Nested runs started since the outermost run of this thread began.
thread_local int64_t tNestedRunsStarted = 0;
// Streams whose decoded data was cut at its bound since then: drawn once, not decoded again.
thread_local std::vector<const TqvPDBaseObject*> tCutStreams;
// The decoded-data bound of a document, worked out when the outermost run begins (or a nested
// run reads another document) rather than for each glyph procedure.
thread_local const TqvPDObjectDoc* tBoundDoc = nullptr;
thread_local uint64_t tBound = 0;

class TqvRunMark {
public:
    explicit TqvRunMark(const TqvPDBaseObject* AStream) { tActiveRuns.push_back(AStream); }
    ~TqvRunMark() { tActiveRuns.pop_back(); }
    TqvRunMark(const TqvRunMark&) = delete;
    TqvRunMark& operator=(const TqvRunMark&) = delete;
};

} // namespace

TqvPDContentStream::TqvPDContentStream(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDContentStream::~TqvPDContentStream()
{
    ReleaseState();
    ClearArgs();
}

std::unique_ptr<TqvPDContentStream> TqvPDContentStream::Clone() const
{
    return std::make_unique<TqvPDContentStream>(FParentDoc, FParentElement, FBaseObject);
}

const std::array<TqvOperator, kOperatorCount>& TqvPDContentStream::OperatorTable()
{
    using C = TqvPDContentStream;
    // Sorted by byte value so the lookup can bisect. Entries marked "later" do nothing until
    // their handlers (text, resources, images) exist.
    static constexpr std::array<TqvOperator, kOperatorCount> kTable{{
        {"\"", 3, Checks("223"), &C::OpShowTextSpacing},
        {"'", 1, Checks("3"), &C::OpShowTextNextLine},
        {"B", 0, Checks(""), &C::OpFillStroke},
        {"B*", 0, Checks(""), &C::OpEOFillStroke},
        {"BDC", 2, Checks("46"), &C::OpBeginMarkedProps},
        {"BI", 0, Checks(""), &C::OpInlineImage},
        {"BMC", 1, Checks("4"), &C::OpBeginMarked},
        {"BT", 0, Checks(""), &C::OpBeginText},
        {"BX", 0, Checks(""), &C::OpBeginCompat},
        {"CS", 1, Checks("4"), &C::OpStrokeColorSpace},
        {"DP", 2, Checks("46"), &C::OpNothing},
        {"Do", 1, Checks("4"), &C::OpXObject},
        {"EI", 0, Checks(""), &C::OpNothing},
        {"EMC", 0, Checks(""), &C::OpEndMarked},
        {"ET", 0, Checks(""), &C::OpEndText},
        {"EX", 0, Checks(""), &C::OpEndCompat},
        {"F", 0, Checks(""), &C::OpFill},
        {"G", 1, Checks("2"), &C::OpStrokeGray},
        {"ID", 0, Checks(""), &C::OpNothing},
        {"J", 1, Checks("1"), &C::OpLineCap},
        {"K", 4, Checks("2222"), &C::OpStrokeCMYK},
        {"M", 1, Checks("2"), &C::OpMiterLimit},
        {"MP", 1, Checks("4"), &C::OpNothing},
        {"Q", 0, Checks(""), &C::OpRestore},
        {"RG", 3, Checks("222"), &C::OpStrokeRGB},
        {"S", 0, Checks(""), &C::OpStroke},
        {"SC", -4, Checks("2222"), &C::OpStrokeColor},
        {"SCN", -33, Checks("7", true), &C::OpStrokeColorN},
        {"T*", 0, Checks(""), &C::OpTextNextLine},
        {"TD", 2, Checks("22"), &C::OpTextMoveSet},
        {"TJ", 1, Checks("5"), &C::OpShowTextArray},
        {"TL", 1, Checks("2"), &C::OpLeading},
        {"Tc", 1, Checks("2"), &C::OpCharSpace},
        {"Td", 2, Checks("22"), &C::OpTextMove},
        {"Tf", 2, Checks("42"), &C::OpSetFont},
        {"Tj", 1, Checks("3"), &C::OpShowText},
        {"Tm", 6, Checks("222222"), &C::OpTextMatrix},
        {"Tr", 1, Checks("1"), &C::OpRender},
        {"Ts", 1, Checks("2"), &C::OpRise},
        {"Tw", 1, Checks("2"), &C::OpWordSpace},
        {"Tz", 1, Checks("2"), &C::OpHorizScaling},
        {"W", 0, Checks(""), &C::OpClip},
        {"W*", 0, Checks(""), &C::OpEOClip},
        {"b", 0, Checks(""), &C::OpCloseFillStroke},
        {"b*", 0, Checks(""), &C::OpCloseEOFillStroke},
        {"c", 6, Checks("222222"), &C::OpCurveTo},
        {"cm", 6, Checks("222222"), &C::OpConcat},
        {"cs", 1, Checks("4"), &C::OpFillColorSpace},
        {"d", 2, Checks("52"), &C::OpDash},
        {"d0", 2, Checks("22"), &C::OpNothing},
        {"d1", 6, Checks("222222"), &C::OpUncolouredGlyph},
        {"f", 0, Checks(""), &C::OpFill},
        {"f*", 0, Checks(""), &C::OpEOFill},
        {"g", 1, Checks("2"), &C::OpFillGray},
        {"gs", 1, Checks("4"), &C::OpExtGState},
        {"h", 0, Checks(""), &C::OpClosePath},
        {"i", 1, Checks("2"), &C::OpFlatness},
        {"j", 1, Checks("1"), &C::OpLineJoin},
        {"k", 4, Checks("2222"), &C::OpFillCMYK},
        {"l", 2, Checks("22"), &C::OpLineTo},
        {"m", 2, Checks("22"), &C::OpMoveTo},
        {"n", 0, Checks(""), &C::OpEndPath},
        {"q", 0, Checks(""), &C::OpSave},
        {"re", 4, Checks("2222"), &C::OpRectangle},
        {"rg", 3, Checks("222"), &C::OpFillRGB},
        {"ri", 1, Checks("4"), &C::OpNothing},
        {"s", 0, Checks(""), &C::OpCloseStroke},
        {"sc", -4, Checks("2222"), &C::OpFillColor},
        {"scn", -33, Checks("7", true), &C::OpFillColorN},
        {"sh", 1, Checks("4"), &C::OpShade},
        {"v", 4, Checks("2222"), &C::OpCurveToV},
        {"w", 1, Checks("2"), &C::OpLineWidth},
        {"y", 4, Checks("2222"), &C::OpCurveToY},
    }};
    static_assert(SortedByBytes(kTable), "the operator lookup bisects the table");
    return kTable;
}

const TqvOperator* TqvPDContentStream::LookUpOperator(const AnsiString& Keyword)
{
    const auto& table = OperatorTable();
    int lo = 0, hi = kOperatorCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        // Keywords may hold NUL bytes; such a keyword never equals an entry.
        const int cmp = Keyword.compare(table[mid].Op);
        if (cmp == 0)
            return &table[mid];
        if (cmp > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

void TqvPDContentStream::BuildOperatorTable()
{
    FOpTable = &OperatorTable();
}

void TqvPDContentStream::SetState(TqvPDState* Value)
{
    if (Value == FState)
        return;
    ReleaseState();
    FState = Value;
}

void TqvPDContentStream::ReleaseState()
{
    if (FState && !FIsNestedCall) {
        FState->SetSavedStateNeeded(false);
        delete FState;
    }
    FState = nullptr;
}

void TqvPDContentStream::ClearArgs()
{
    for (int i = 0; i < NumArgs; ++i)
        Args[i].reset();
    NumArgs = 0;
}

void TqvPDContentStream::Display(TqvPDExportDevice* AExportDev, double hDPI, double vDPI, int PageNum, int Rotate,
                                 const TqvPDRect& Box, const TqvPDRect& CropBox)
{
    if (!AExportDev)
        return;
    FExportDev = AExportDev;
    FhDPI = hDPI;
    FvDPI = vDPI;
    FRotate = Rotate;
    FBox = std::make_unique<TqvPDRect>(Box.GetLeft(), Box.GetTop(), Box.GetRight(), Box.GetBottom());
    FCropBox = std::make_unique<TqvPDRect>(CropBox.GetLeft(), CropBox.GetTop(), CropBox.GetRight(), CropBox.GetBottom());
    FPageNum = PageNum;
    BuildOperatorTable();
    // Page content never makes the page fail: whatever goes wrong ends this content only.
    try {
        FPageResource = nullptr;
        if (TqvPDPage* page = FParentDoc ? FParentDoc->GetPage(PageNum) : nullptr)
            FPageResource = page->GetResource();
        if (!FState)
            SetState(new TqvPDState(hDPI, vDPI, Rotate, &CropBox));
        FState->SetPageNumber(PageNum);
        FBaseMatrix = FState->GetCTM();
        FExportDev->SetDefaultCTM(*FState->GetCTM());
        FExportDev->UpdateAll(FState);
        RunStream();
    } catch (const std::exception&) {
    }
}

void TqvPDContentStream::DispalyObject(TqvPDExportDevice* AExportDev, TqvPDState* aState, TqvPDResource* AResources)
{
    if (!AExportDev || !aState)
        return;
    FPageResource = AResources;
    SetState(aState);
    FExportDev = AExportDev;
    BuildOperatorTable();
    RunStream();
}

void TqvPDContentStream::DisplayForm(TqvPDExportDevice* ADevice, TqvPDState* State, TqvPDForm* Form)
{
    if (!ADevice || !State || !Form || !Form->GetBaseObject())
        return;
    TqvPDContentStream content(Form->GetParentDoc(), Form, Form->GetBaseObject());
    // The run takes the copy over and frees it; the caller's state stays as it was.
    content.DispalyObject(ADevice, State->Copy().release(), Form->GetResources());
}

void TqvPDContentStream::RunStream()
{
    ClearArgs();
    FClip = clipNone;
    FIgnoreUndef = 0;
    FUpdateLevel = 0;
    FSaveDepth = 0;
    FDroppedSaves = 0;
    FPathPoints = 0;
    FSaveBudget = kMaxSavedPathPoints;
    FMarks.clear();
    FHiddenMarks = 0;
    // A bare dictionary (no data) has nothing to interpret.
    if (!FBaseObject || !FBaseObject->IsStream())
        return;
    auto* stream = static_cast<TqvPDStream*>(FBaseObject);
    TqvStream* data = stream->GetStream();
    if (!data)
        return;
    const bool outermost = tActiveRuns.empty();
    if (outermost) {
        tNestedRunsStarted = 0;
        tCutStreams.clear();
        tBoundDoc = nullptr;
    } else if (tNestedRunsStarted >= kMaxRunsPerPage) {
        return;
    } else {
        ++tNestedRunsStarted;
    }
    // The outermost run and kMaxNestedRuns runs nested in it.
    if (tActiveRuns.size() > static_cast<size_t>(kMaxNestedRuns) ||
        std::find(tActiveRuns.begin(), tActiveRuns.end(), FBaseObject) != tActiveRuns.end() ||
        std::find(tCutStreams.begin(), tCutStreams.end(), FBaseObject) != tCutStreams.end())
        return;
    TqvRunMark mark(FBaseObject);
    // A form drawn again, or a pattern cell repeated, is read from its start each time.
    data->Reset();
    // Read to its end, the stream gives back its decoding buffers: a document keeps every
    // content stream it has drawn. Closed after the parser that reads it is gone.
    struct TCloseAfterRun {
        TqvStream* Data;
        ~TCloseAfterRun()
        {
            try {
                Data->Close();
            } catch (...) {
            }
        }
    } closeAfterRun{data};

    // Decoded data is read up to a bound (bytes in the file are read as they are): a filter
    // chain can make terabytes of a few bytes.
    std::optional<TqvBoundedStream> bounded;
    if (dynamic_cast<TqvFilterStream*>(data)) {
        if (!tBoundDoc || stream->GetParentDoc() != tBoundDoc) {
            tBoundDoc = stream->GetParentDoc();
            tBound = ContentBytesBound(stream->GetParentDoc());
        }
        data = &bounded.emplace(data, tBound);
    }
    TqvPDParser parser(stream->GetParentDoc(), new TqvPDLexer(data, false), false);
    FParser = &parser;
    try {
        MainLoop();
    } catch (...) {
        FParser = nullptr;
        try {
            CloseOpenSaves();
        } catch (...) {
            // The run's own failure is the one to report.
        }
        throw;
    }
    FParser = nullptr;
    CloseOpenSaves();
    if (bounded && bounded->WasCut()) {
        tCutStreams.push_back(FBaseObject);
        if (FExportDev)
            FExportDev->NoteDamage(CutNote(FBaseObject, bounded->GetLimit()));
    }
}

std::string TqvPDContentStream::CutNote(const TqvPDBaseObject* AStream, uint64_t ALimit)
{
    const std::string what = AStream && !AStream->IsDirect()
                                 ? "content stream " + std::to_string(AStream->GetObjNumber()) + " " +
                                       std::to_string(AStream->GetGenNumber()) + " R"
                                 : "the page's contents";
    return what + " cut after " + std::to_string(ALimit >> 20) + " MiB decoded: the rest is left out as damaged";
}

void TqvPDContentStream::MainLoop()
{
    FAfterBadToken = false;
    for (;;) {
        std::unique_ptr<TqvPDBaseObject> obj = FParser->GetObject();
        if (!obj || obj->IsEOF())
            break;
        if (obj->IsCommand()) {
            ExecuteOperator(static_cast<TqvPDCommand*>(obj.get())->GetValue());
            ClearArgs();
            FAfterBadToken = false;
        } else if (obj->IsError()) {
            // A token that is no object (a damaged number, a stray brace or >) ends the operands
            // before it, as an unknown keyword would: the operator after it cannot tell which
            // were its own. It takes those after the token, and 0 for any it then lacks, as the
            // other readers draw such damage.
            ClearArgs();
            FAfterBadToken = true;
        } else if (NumArgs < kMaxOperands) {
            Args[NumArgs++] = std::move(obj);
        }
    }
}

void TqvPDContentStream::ExecuteOperator(const AnsiString& Keyword)
{
    const TqvOperator* op = LookUpOperator(Keyword);
    if (!op)
        return;
    int used;
    if (op->NumArgs >= 0) {
        // A moveto short of operands (its own damaged: "S2327.3 m") still starts a figure of its
        // own, at 0 for what it lacks, as the peers draw it: the segments after it must not join
        // the figure before it and fill what that one left open.
        if (NumArgs < op->NumArgs && (FAfterBadToken || Keyword == "m"))
            while (NumArgs < op->NumArgs)
                Args[NumArgs++] = std::make_unique<TqvPDInteger>(0);
        if (NumArgs < op->NumArgs)
            return;
        used = op->NumArgs;
    } else {
        if (NumArgs > -op->NumArgs)
            return;
        used = NumArgs;
    }
    for (int i = 0; i < used; ++i)
        if (!Passes(Args[i].get(), op->ArgChk[i]))
            return;
    (this->*op->Operation)(Args, used);
}

void TqvPDContentStream::CloseOpenSaves()
{
    FDroppedSaves = 0;
    while (FSaveDepth > 0)
        RestoreState();
}

void TqvPDContentStream::SaveState()
{
    // Once one save is dropped, the saves above it are dropped too, so Q matches them first.
    if (FDroppedSaves > 0 || FSaveDepth >= kMaxSaveDepth || FPathPoints > FSaveBudget) {
        ++FDroppedSaves;
        return;
    }
    FSaveBudget -= FPathPoints;
    FExportDev->SaveState(FState);
    FState = FState->Save();
    ++FSaveDepth;
}

void TqvPDContentStream::RestoreState()
{
    if (FDroppedSaves > 0) {
        --FDroppedSaves;
        return;
    }
    // Only what this run saved is restored: the states beneath belong to the caller.
    if (FSaveDepth == 0)
        return;
    FExportDev->EndExGState(FState);
    FState = FState->Restore();
    --FSaveDepth;
    FExportDev->RestoreState(FState);
}

void TqvPDContentStream::OpNothing(const TqvArgumentList&, int) {}

void TqvPDContentStream::OpSave(const TqvArgumentList&, int)
{
    SaveState();
}

void TqvPDContentStream::OpRestore(const TqvArgumentList&, int)
{
    RestoreState();
}

void TqvPDContentStream::OpConcat(const TqvArgumentList& A, int)
{
    const TqvPDMatrix m(Num(A[0].get()), Num(A[1].get()), Num(A[2].get()), Num(A[3].get()), Num(A[4].get()),
                        Num(A[5].get()));
    FState->ConcatCTM(m);
    FExportDev->UpdateCTM(FState, m);
    FFontChanged = true;
}

void TqvPDContentStream::ApplyLineWidth(double Value)
{
    FState->SetLineWidth(Value);
    FExportDev->UpdateLineWidth(FState);
}

void TqvPDContentStream::ApplyLineCap(int Value)
{
    FState->SetLineCap(Value);
    FExportDev->UpdateLineCap(FState);
}

void TqvPDContentStream::ApplyLineJoin(int Value)
{
    FState->SetLineJoin(Value);
    FExportDev->UpdateLineJoin(FState);
}

void TqvPDContentStream::ApplyMiterLimit(double Value)
{
    FState->SetMiterLimit(Value);
    FExportDev->UpdateMiterLimit(FState);
}

void TqvPDContentStream::ApplyDash(const TqvPDArray& Array, double Phase)
{
    TqvDashArray dash(static_cast<size_t>(std::max(Array.GetLength(), 0)));
    for (size_t i = 0; i < dash.size(); ++i) {
        TqvPDBaseObject* element = Array.Get(static_cast<int>(i));
        dash[i] = element && element->IsNumber() ? static_cast<float>(Num(element)) : 0.0f;
    }
    FState->SetLineDash(dash, static_cast<int>(dash.size()), Phase);
    FExportDev->UpdateLineDash(FState);
}

void TqvPDContentStream::ApplyFont(TqvPDFont* Font, double Size)
{
    FState->SetFont(Font);
    FState->SetFontSize(Size);
    FFontChanged = true;
}

void TqvPDContentStream::OpLineWidth(const TqvArgumentList& A, int)
{
    ApplyLineWidth(Num(A[0].get()));
}

void TqvPDContentStream::OpLineCap(const TqvArgumentList& A, int)
{
    ApplyLineCap(IntOf(A[0].get()));
}

void TqvPDContentStream::OpLineJoin(const TqvArgumentList& A, int)
{
    ApplyLineJoin(IntOf(A[0].get()));
}

void TqvPDContentStream::OpMiterLimit(const TqvArgumentList& A, int)
{
    ApplyMiterLimit(Num(A[0].get()));
}

void TqvPDContentStream::OpDash(const TqvArgumentList& A, int)
{
    ApplyDash(*static_cast<TqvPDArray*>(A[0].get()), Num(A[1].get()));
}

void TqvPDContentStream::OpFlatness(const TqvArgumentList& A, int)
{
    FState->SetFlatness(Num(A[0].get()));
    FExportDev->UpdateFlatness(FState);
}

namespace {

// Opacities outside 0..1 mean nothing; the devices scale alpha by them.
double Opacity(double Value)
{
    return std::isnan(Value) ? 1.0 : std::clamp(Value, 0.0, 1.0);
}

} // namespace

void TqvPDContentStream::OpExtGState(const TqvArgumentList& A, int)
{
    TqvPDGState* gs =
        FPageResource ? FPageResource->LookUpGState(static_cast<TqvPDName*>(A[0].get())->GetValue()) : nullptr;
    if (!gs)
        return;
    // The line and font entries act as their operators would; unusable values are passed over.
    if (const double width = gs->GetLineWidth(); width >= 0)
        ApplyLineWidth(width);
    if (const int cap = gs->GetLineCapStyle(); cap >= 0)
        ApplyLineCap(cap);
    if (const int join = gs->GetLineJoinStyle(); join >= 0)
        ApplyLineJoin(join);
    if (const double limit = gs->GetMiterLimit(); limit >= 0)
        ApplyMiterLimit(limit);
    double phase = 0;
    if (const TqvPDArray* dash = gs->GetDash(phase))
        ApplyDash(*dash, phase);
    double size = 0;
    if (TqvPDFont* font = gs->GetFont(size))
        ApplyFont(font, size);
    if (const double alpha = gs->GetStrokeAlpha(); alpha != -1)
        FState->SetStrokeOpacity(Opacity(alpha));
    FExportDev->UpdateStrokeOpacity(FState);
    if (const double alpha = gs->GetNonStrokeAlpha(); alpha != -1)
        FState->SetFillOpacity(Opacity(alpha));
    FExportDev->UpdateFillOpacity(FState);
    if (const int mode = gs->GetBlendMode(); mode >= 0) {
        FState->SetBlendMode(mode);
        FExportDev->UpdateBlendMode(FState);
    }
    ApplySoftMask(*gs);
}

void TqvPDContentStream::ApplySoftMask(TqvPDGState& GState)
{
    // The soft mask is a parameter of the state: only /SMask changes it. /None takes it away
    // from what this state paints; a new mask replaces the one in force; the state's Q brings
    // back what it replaced. A mask whose group is no form leaves the one in force.
    if (GState.IsSMaskNone()) {
        FExportDev->ClearSoftMask(FState);
        FSoftMaskForm.reset();
        return;
    }
    TqvPDBaseObject* mask = GState.GetSMask();
    TqvPDBaseObject* group = mask && mask->IsDict() ? static_cast<TqvPDDictionary*>(mask)->LookUp("G") : nullptr;
    if (!group)
        return;
    std::unique_ptr<TqvPDXObject> xobject = TqvPDXObject::MakeXObject(FParentDoc, FPageResource, group, "Tag");
    if (!xobject || xobject->GetSubType() != xtForm || !xobject->IsForm())
        return;
    auto* form = static_cast<TqvPDForm*>(xobject.get());
    // A mask form without resources of its own draws with those of the run, as a listed form does.
    if (!form->GetResources())
        form->SetResources(FPageResource);
    FExportDev->ClearSoftMask(FState);
    FSoftMaskForm = std::move(xobject);
    FExportDev->SetCurrentDrawingIsSMask(true);
    FExportDev->DrawFormXObject(FState, form);
    FExportDev->UpdateExGStateforGroup(FState);
}

void TqvPDContentStream::OpMoveTo(const TqvArgumentList& A, int)
{
    FState->MoveTo(Num(A[0].get()), Num(A[1].get()));
    ++FPathPoints;
}

void TqvPDContentStream::OpLineTo(const TqvArgumentList& A, int)
{
    if (!FState->GetIsCurrentPoint())
        return;
    FState->LineTo(Num(A[0].get()), Num(A[1].get()));
    ++FPathPoints;
}

void TqvPDContentStream::OpCurveTo(const TqvArgumentList& A, int)
{
    if (!FState->GetIsCurrentPoint())
        return;
    FState->CurveTo(Num(A[0].get()), Num(A[1].get()), Num(A[2].get()), Num(A[3].get()), Num(A[4].get()),
                    Num(A[5].get()));
    FPathPoints += 3;
}

void TqvPDContentStream::OpCurveToV(const TqvArgumentList& A, int)
{
    if (!FState->GetIsCurrentPoint())
        return;
    FState->CurveTo(FState->GetCurX(), FState->GetCurY(), Num(A[0].get()), Num(A[1].get()), Num(A[2].get()),
                    Num(A[3].get()));
    FPathPoints += 3;
}

void TqvPDContentStream::OpCurveToY(const TqvArgumentList& A, int)
{
    if (!FState->GetIsCurrentPoint())
        return;
    const double x3 = Num(A[2].get()), y3 = Num(A[3].get());
    FState->CurveTo(Num(A[0].get()), Num(A[1].get()), x3, y3, x3, y3);
    FPathPoints += 3;
}

void TqvPDContentStream::OpClosePath(const TqvArgumentList&, int)
{
    if (!FState->GetIsCurrentPoint())
        return;
    FState->ClosePath();
    ++FPathPoints;
}

void TqvPDContentStream::OpRectangle(const TqvArgumentList& A, int)
{
    // Width and height as written: a thin or empty rectangle stays thin or empty.
    const double x = Num(A[0].get()), y = Num(A[1].get()), w = Num(A[2].get()), h = Num(A[3].get());
    FState->MoveTo(x, y);
    FState->LineTo(x + w, y);
    FState->LineTo(x + w, y + h);
    FState->LineTo(x, y + h);
    FState->ClosePath();
    FPathPoints += 5;
}

template <typename TPaint> void TqvPDContentStream::PaintPath(TPaint Paint)
{
    // Without a current point the path and a pending clip stay for the next painting operator.
    if (!FState->GetIsCurrentPoint())
        return;
    if (FState->GetIsCurrentPath() && !IsContentHidden())
        Paint();
    ClosePathObject();
}

void TqvPDContentStream::ClosePathObject()
{
    if (FState->GetIsCurrentPoint()) {
        if (FClip == clipNormal)
            FExportDev->Clip(FState);
        else if (FClip == clipEO)
            FExportDev->EvenOddClip(FState);
    }
    FClip = clipNone;
    FState->ClearPath();
    FPathPoints = 0;
}

void TqvPDContentStream::OpStroke(const TqvArgumentList&, int)
{
    PaintPath([this] { FExportDev->Stroke(FState); });
}

void TqvPDContentStream::OpCloseStroke(const TqvArgumentList&, int)
{
    PaintPath([this] {
        FState->ClosePath();
        FExportDev->Stroke(FState);
    });
}

void TqvPDContentStream::OpFill(const TqvArgumentList&, int)
{
    PaintPath([this] { FExportDev->Fill(FState); });
}

void TqvPDContentStream::OpEOFill(const TqvArgumentList&, int)
{
    PaintPath([this] { FExportDev->EvenOddFill(FState); });
}

void TqvPDContentStream::OpFillStroke(const TqvArgumentList&, int)
{
    PaintPath([this] {
        FExportDev->Fill(FState);
        FExportDev->Stroke(FState);
    });
}

void TqvPDContentStream::OpEOFillStroke(const TqvArgumentList&, int)
{
    PaintPath([this] {
        FExportDev->EvenOddFill(FState);
        FExportDev->Stroke(FState);
    });
}

void TqvPDContentStream::OpCloseFillStroke(const TqvArgumentList&, int)
{
    PaintPath([this] {
        FState->ClosePath();
        FExportDev->Fill(FState);
        FExportDev->Stroke(FState);
    });
}

void TqvPDContentStream::OpCloseEOFillStroke(const TqvArgumentList&, int)
{
    PaintPath([this] {
        FState->ClosePath();
        FExportDev->EvenOddFill(FState);
        FExportDev->Stroke(FState);
    });
}

void TqvPDContentStream::OpEndPath(const TqvArgumentList&, int)
{
    ClosePathObject();
}

void TqvPDContentStream::OpClip(const TqvArgumentList&, int)
{
    FClip = clipNormal;
}

void TqvPDContentStream::OpEOClip(const TqvArgumentList&, int)
{
    FClip = clipEO;
}

void TqvPDContentStream::SetDeviceColor(bool Stroke, int Comps, const TqvArgumentList& A, int NumArgs)
{
    if (FState->GetColorsFixed())
        return;
    std::unique_ptr<TqvPDColorSpace> space;
    if (Comps == 1)
        space = std::make_unique<TqvPDDeviceGrayColorSpace>();
    else if (Comps == 3)
        space = std::make_unique<TqvPDDeviceRGBColorSpace>();
    else
        space = std::make_unique<TqvPDDeviceCMYKColorSpace>();
    const TqvColor color = ColorOf(A, NumArgs);
    if (Stroke) {
        FState->SetStrokePattern(nullptr);
        FState->SetOwnedStrokeColorSpace(std::move(space));
        FExportDev->UpdateStrokeColorSpace(FState);
        FState->SetStrokeColor(color);
        FExportDev->UpdateStrokeColor(FState);
    } else {
        FState->SetFillPattern(nullptr);
        FState->SetOwnedFillColorSpace(std::move(space));
        FExportDev->UpdateFillColorSpace(FState);
        FState->SetFillColor(color);
        FExportDev->UpdateFillColor(FState);
    }
}

void TqvPDContentStream::OpFillGray(const TqvArgumentList& A, int N)
{
    SetDeviceColor(false, 1, A, N);
}

void TqvPDContentStream::OpStrokeGray(const TqvArgumentList& A, int N)
{
    SetDeviceColor(true, 1, A, N);
}

void TqvPDContentStream::OpFillRGB(const TqvArgumentList& A, int N)
{
    SetDeviceColor(false, 3, A, N);
}

void TqvPDContentStream::OpStrokeRGB(const TqvArgumentList& A, int N)
{
    SetDeviceColor(true, 3, A, N);
}

void TqvPDContentStream::OpFillCMYK(const TqvArgumentList& A, int N)
{
    SetDeviceColor(false, 4, A, N);
}

void TqvPDContentStream::OpStrokeCMYK(const TqvArgumentList& A, int N)
{
    SetDeviceColor(true, 4, A, N);
}

void TqvPDContentStream::SetColorSpaceByName(bool Stroke, const AnsiString& Name)
{
    if (FState->GetColorsFixed())
        return;
    // A space of the resources belongs to them; the device families and the bare pattern space
    // are made here and belong to the state.
    TqvPDColorSpace* space = FPageResource ? FPageResource->LookUpColorSpace(Name) : nullptr;
    std::unique_ptr<TqvPDColorSpace> made;
    if (!space) {
        if (Name == "DeviceGray")
            made = std::make_unique<TqvPDDeviceGrayColorSpace>();
        else if (Name == "DeviceRGB")
            made = std::make_unique<TqvPDDeviceRGBColorSpace>();
        else if (Name == "DeviceCMYK")
            made = std::make_unique<TqvPDDeviceCMYKColorSpace>();
        else if (Name == "Pattern")
            made = std::make_unique<TqvPDPatternColorSpace>(nullptr);
        else
            return;
        space = made.get();
    }
    TqvColor color;
    space->GetDefaultColor(color);
    const bool pattern = space->GetMode() == csPattern;
    if (Stroke) {
        if (made) {
            FState->SetOwnedStrokeColorSpace(std::move(made));
        } else {
            FState->SetStrokeColorSpace(space);
            FState->SetStrokeCSOwned(false);
        }
        FExportDev->UpdateStrokeColorSpace(FState);
        FState->SetStrokeColor(color);
        FExportDev->UpdateStrokeColor(FState);
    } else {
        if (made) {
            FState->SetOwnedFillColorSpace(std::move(made));
        } else {
            FState->SetFillColorSpace(space);
            FState->SetFillCSOwned(false);
        }
        FExportDev->UpdateFillColorSpace(FState);
        if (!pattern) {
            FState->SetFillColor(color);
            FExportDev->UpdateFillColor(FState);
        }
    }
}

void TqvPDContentStream::OpFillColorSpace(const TqvArgumentList& A, int)
{
    SetColorSpaceByName(false, static_cast<TqvPDName*>(A[0].get())->GetValue());
}

void TqvPDContentStream::OpStrokeColorSpace(const TqvArgumentList& A, int)
{
    SetColorSpaceByName(true, static_cast<TqvPDName*>(A[0].get())->GetValue());
}

void TqvPDContentStream::OpFillColor(const TqvArgumentList& A, int N)
{
    if (FState->GetColorsFixed())
        return;
    // The count is not compared with the space: at most four components are stored.
    FState->SetFillPattern(nullptr);
    FState->SetFillColor(ColorOf(A, N));
    FExportDev->UpdateFillColor(FState);
}

void TqvPDContentStream::OpStrokeColor(const TqvArgumentList& A, int N)
{
    if (FState->GetColorsFixed())
        return;
    TqvPDColorSpace* space = FState->GetStrokeColorSpace();
    if (space && N != space->GetNoOfComps())
        return;
    FState->SetStrokePattern(nullptr);
    FState->SetStrokeColor(ColorOf(A, N));
    FExportDev->UpdateStrokeColor(FState);
}

void TqvPDContentStream::OpFillColorN(const TqvArgumentList& A, int N)
{
    if (FState->GetColorsFixed())
        return;
    TqvPDColorSpace* space = FState->GetFillColorSpace();
    if (space && space->GetMode() == csPattern) {
        TqvPDPattern* pattern = nullptr;
        if (FPageResource && N > 0 && A[N - 1]->IsName())
            pattern = FPageResource->LookUpPattern(static_cast<TqvPDName*>(A[N - 1].get())->GetValue(), ptTiling);
        // Components before the name colour an uncoloured pattern; they go to the pattern, and to
        // the state so that q and Q keep them.
        if (pattern && N > 1) {
            pattern->SetFillColor(ColorOf(A, N));
            FState->SetFillColor(ColorOf(A, N - 1));
        }
        if (pattern) {
            pattern->SetIsInnerPattern(FIsPatternStream);
            FState->SetFillPattern(pattern);
        }
        return;
    }
    FState->SetFillPattern(nullptr);
    if (space && N != space->GetNoOfComps())
        return;
    FState->SetFillColor(ColorOf(A, N));
    FExportDev->UpdateFillColor(FState);
}

void TqvPDContentStream::OpStrokeColorN(const TqvArgumentList& A, int N)
{
    if (FState->GetColorsFixed())
        return;
    TqvPDColorSpace* space = FState->GetStrokeColorSpace();
    if (space && space->GetMode() == csPattern) {
        if (N > 1) {
            // Components of an uncoloured pattern go to the stroke colour.
            TqvPDColorSpace* under = static_cast<TqvPDPatternColorSpace*>(space)->GetUnder();
            if (!under || N != under->GetNoOfComps() + 1)
                return;
            FState->SetStrokeColor(ColorOf(A, N - 1));
            FExportDev->UpdateStrokeColor(FState);
        }
        if (FPageResource && N > 0 && A[N - 1]->IsName())
            if (TqvPDPattern* pattern =
                    FPageResource->LookUpPattern(static_cast<TqvPDName*>(A[N - 1].get())->GetValue(), ptTiling))
                FState->SetStrokePattern(pattern);
        return;
    }
    if (space && N != space->GetNoOfComps())
        return;
    FState->SetStrokePattern(nullptr);
    FState->SetStrokeColor(ColorOf(A, N));
    FExportDev->UpdateStrokeColor(FState);
}

void TqvPDContentStream::OpUncolouredGlyph(const TqvArgumentList&, int)
{
    if (!FIsGlyphProcedure || FState->GetColorsFixed())
        return;
    TqvPDState* s = FState;
    const int mode = int(s->GetRender());
    const bool stroked = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    TqvColor color;
    if (stroked)
        s->GetStrokeColor(color);
    else
        s->GetFillColor(color);
    TqvPDColorSpace* space = stroked ? s->GetStrokeColorSpace() : s->GetFillColorSpace();
    TqvPDPattern* pattern = stroked ? s->GetStrokePattern() : s->GetFillPattern();
    const double opacity = stroked ? s->GetStrokeOpacity() : s->GetFillOpacity();
    // The other side borrows the space (freeing one it owned); the text's own side keeps it.
    if (s->GetFillColorSpace() != space) {
        s->SetFillColorSpace(space);
        s->SetFillCSOwned(false);
    }
    if (s->GetStrokeColorSpace() != space) {
        s->SetStrokeColorSpace(space);
        s->SetStrokeCSOwned(false);
    }
    s->SetFillColor(color);
    s->SetStrokeColor(color);
    s->SetFillPattern(pattern);
    s->SetStrokePattern(pattern);
    s->SetFillOpacity(opacity);
    s->SetStrokeOpacity(opacity);
    s->SetColorsFixed(true);
    // Only the other side changed.
    if (stroked) {
        FExportDev->UpdateFillColorSpace(s);
        FExportDev->UpdateFillOpacity(s);
        FExportDev->UpdateFillColor(s);
    } else {
        FExportDev->UpdateStrokeColorSpace(s);
        FExportDev->UpdateStrokeOpacity(s);
        FExportDev->UpdateStrokeColor(s);
    }
}

void TqvPDContentStream::OpShade(const TqvArgumentList& A, int)
{
    if (!FPageResource || IsContentHidden())
        return;
    // /Pattern may hold a tiling pattern under the name: only a shading is painted.
    TqvPDPattern* found = FPageResource->LookUpPattern(static_cast<TqvPDName*>(A[0].get())->GetValue(), ptShading);
    auto* shading = found && found->GetPatternType() == ptShading ? static_cast<TqvPDShadingPattern*>(found) : nullptr;
    FExportDev->ProcessShadingPattern(FState, shading, *FState->GetCTM(), false);
    // The shading is the fill pattern only while it is painted: later fills keep their colour.
    TqvPDPattern* before = FState->GetFillPattern();
    FState->SetFillPattern(shading);
    FExportDev->DoPathShade(FState);
    FState->SetFillPattern(before);
}

void TqvPDContentStream::OpXObject(const TqvArgumentList& A, int)
{
    if (!FPageResource)
        return;
    if (IsContentHidden())
        return;
    TqvPDXObject* xobject = FPageResource->LookUpXObject(static_cast<TqvPDName*>(A[0].get())->GetValue());
    if (!xobject)
        return;
    // An XObject of a group that is off draws nothing.
    if (TqvPDBaseObject* base = xobject->GetBaseObject(); base && base->IsStream())
        if (TqvPDDictionary* dict = static_cast<TqvPDStream*>(base)->Dict())
            if (TqvPDBaseObject* oc = dict->LookUp("OC"); oc && !OptionalContentShows(oc))
                return;
    // PostScript draws nothing. The device runs a form's content itself (DisplayForm).
    if (xobject->GetSubType() == xtForm && xobject->IsForm()) {
        FExportDev->DrawFormXObject(FState, static_cast<TqvPDForm*>(xobject));
    } else if (xobject->GetSubType() == xtImage && xobject->IsImage()) {
        auto* image = static_cast<TqvPDImage*>(xobject);
        image->SetState(FState);
        FExportDev->DrawImage(FState, image);
    }
}

void TqvPDContentStream::OpInlineImage(const TqvArgumentList&, int)
{
    if (!FParser)
        return;
    // The data up to EI is consumed here whether or not an image comes of it.
    PDInlineImage::TqvInlineImage inlineImage = PDInlineImage::ReadInlineImage(*FParser, FParentDoc, FPageResource);
    if (!inlineImage.Image || IsContentHidden())
        return;
    // The image lives for this call only: devices never keep images.
    inlineImage.Image->SetState(FState);
    FExportDev->DrawImage(FState, inlineImage.Image.get());
}

void TqvPDContentStream::PushMarked(bool Hidden)
{
    if (FMarks.size() >= kMaxMarkedDepth)
        return;
    FMarks.push_back(Hidden);
    FHiddenMarks += Hidden;
}

void TqvPDContentStream::OpBeginMarked(const TqvArgumentList&, int)
{
    PushMarked(false);
}

void TqvPDContentStream::OpBeginMarkedProps(const TqvArgumentList& A, int)
{
    bool hidden = false;
    if (static_cast<TqvPDName*>(A[0].get())->GetValue() == "OC") {
        // The properties inline, or by name from the resources' /Properties.
        const TqvPDBaseObject* props = A[1].get();
        if (props->IsName()) {
            TqvPDDictionary* list = FPageResource ? FPageResource->SubDict(resProperties) : nullptr;
            props = list ? list->LookUp(static_cast<const TqvPDName*>(props)->GetValue()) : nullptr;
        }
        hidden = props && !OptionalContentShows(props);
    }
    PushMarked(hidden);
}

void TqvPDContentStream::OpEndMarked(const TqvArgumentList&, int)
{
    if (FMarks.empty())
        return;
    FHiddenMarks -= FMarks.back();
    FMarks.pop_back();
}

bool TqvPDContentStream::OptionalContentShows(const TqvPDBaseObject* OC)
{
    if (!FOptionalContent)
        FOptionalContent = std::make_unique<TqvOptionalContent>(FParentDoc);
    return FOptionalContent->IsVisible(OC);
}

void TqvPDContentStream::OpBeginCompat(const TqvArgumentList&, int)
{
    if (FIgnoreUndef < INT_MAX)
        ++FIgnoreUndef;
}

void TqvPDContentStream::OpEndCompat(const TqvArgumentList&, int)
{
    if (FIgnoreUndef > 0)
        --FIgnoreUndef;
}

// Text object, state and positioning.

void TqvPDContentStream::OpBeginText(const TqvArgumentList&, int)
{
    FState->SetTextMatrix(std::make_unique<TqvPDMatrix>());
    FState->TextMoveTo(0, 0);
    FExportDev->UpdateTextMatrix(FState);
    FExportDev->UpdateTextPos(FState);
    FFontChanged = true;
}

void TqvPDContentStream::OpEndText(const TqvArgumentList&, int)
{
    FExportDev->EndTextObject(FState);
}

void TqvPDContentStream::OpCharSpace(const TqvArgumentList& A, int)
{
    FState->SetCharSpace(Num(A[0].get()));
    FExportDev->UpdateCharSpace(FState);
}

void TqvPDContentStream::OpWordSpace(const TqvArgumentList& A, int)
{
    FState->SetWordSpace(Num(A[0].get()));
    FExportDev->UpdateWordSpace(FState);
}

void TqvPDContentStream::OpHorizScaling(const TqvArgumentList& A, int)
{
    FState->SetHorizScaling(Num(A[0].get()) / 100);
    FExportDev->UpdateHorizScaling(FState);
    FFontChanged = true;
}

void TqvPDContentStream::OpLeading(const TqvArgumentList& A, int)
{
    FState->SetLeading(Num(A[0].get()));
}

void TqvPDContentStream::OpSetFont(const TqvArgumentList& A, int)
{
    // An unknown name keeps the font there was.
    TqvPDFont* font =
        FPageResource ? FPageResource->LookUpFont(static_cast<TqvPDName*>(A[0].get())->GetValue()) : nullptr;
    if (font)
        ApplyFont(font, Num(A[1].get()));
}

void TqvPDContentStream::OpRender(const TqvArgumentList& A, int)
{
    FState->SetRender(IntOf(A[0].get()));
    FExportDev->UpdateRender(FState);
}

void TqvPDContentStream::OpRise(const TqvArgumentList& A, int)
{
    FState->SetRise(Num(A[0].get()));
    FExportDev->UpdateRise(FState);
}

void TqvPDContentStream::OpTextMove(const TqvArgumentList& A, int)
{
    // Td moves in text space whatever the writing mode.
    const double tx = Num(A[0].get()), ty = Num(A[1].get());
    FState->TextMoveTo(FState->GetLineX() + tx, FState->GetLineY() + ty);
    FExportDev->UpdateTextPos(FState);
}

void TqvPDContentStream::OpTextMoveSet(const TqvArgumentList& A, int)
{
    const double tx = Num(A[0].get()), ty = Num(A[1].get());
    FState->SetLeading(-ty);
    FState->TextMoveTo(FState->GetLineX() + tx, FState->GetLineY() + ty);
    FExportDev->UpdateTextPos(FState);
}

void TqvPDContentStream::OpTextNextLine(const TqvArgumentList&, int)
{
    FState->TextMoveTo(FState->GetLineX(), FState->GetLineY() - FState->GetLeading());
    FExportDev->UpdateTextPos(FState);
}

void TqvPDContentStream::OpTextMatrix(const TqvArgumentList& A, int)
{
    FState->SetTextMatrix(std::make_unique<TqvPDMatrix>(Num(A[0].get()), Num(A[1].get()), Num(A[2].get()),
                                                        Num(A[3].get()), Num(A[4].get()), Num(A[5].get())));
    FState->TextMoveTo(0, 0);
    FExportDev->UpdateTextMatrix(FState);
    FExportDev->UpdateTextPos(FState);
    FFontChanged = true;
}

// Text showing.

void TqvPDContentStream::ReportFontChange()
{
    if (!FFontChanged)
        return;
    FFontChanged = false;
    FExportDev->UpdateFont(FState);
}

void TqvPDContentStream::ShowStringOp(const TqvPDBaseObject* Str)
{
    FExportDev->BeginStringOp(FState);
    ShowString(PDBytesOf(Str));
    FExportDev->EndStringOp(FState);
}

void TqvPDContentStream::OpShowText(const TqvArgumentList& A, int)
{
    if (!FState->GetFont())
        return;
    ReportFontChange();
    ShowStringOp(A[0].get());
}

void TqvPDContentStream::OpShowTextNextLine(const TqvArgumentList& A, int)
{
    if (!FState->GetFont())
        return;
    ReportFontChange();
    FState->TextMoveTo(FState->GetLineX(), FState->GetLineY() - FState->GetLeading());
    FExportDev->UpdateTextPos(FState);
    ShowStringOp(A[0].get());
}

void TqvPDContentStream::OpShowTextSpacing(const TqvArgumentList& A, int)
{
    if (!FState->GetFont())
        return;
    ReportFontChange();
    FState->SetWordSpace(Num(A[0].get()));
    FState->SetCharSpace(Num(A[1].get()));
    FState->TextMoveTo(FState->GetLineX(), FState->GetLineY() - FState->GetLeading());
    FExportDev->UpdateWordSpace(FState);
    FExportDev->UpdateCharSpace(FState);
    FExportDev->UpdateTextPos(FState);
    ShowStringOp(A[2].get());
}

void TqvPDContentStream::OpShowTextArray(const TqvArgumentList& A, int)
{
    TqvPDFont* font = FState->GetFont();
    if (!font)
        return;
    ReportFontChange();
    FExportDev->BeginStringOp(FState);
    const bool vertical = font->WritingMode() == wmVertical;
    // The text position carries over the restore; whatever the strings change besides does not.
    SaveState();
    auto* array = static_cast<TqvPDArray*>(A[0].get());
    const int count = array->GetLength();
    for (int i = 0; i < count; ++i) {
        TqvPDBaseObject* element = array->Get(i);
        if (!element)
            continue;
        if (element->IsNumber()) {
            // Adjustments are thousandths of text space; across the line they scale with Tz.
            const double n = Num(element);
            const double shift = -n * 0.001 * std::fabs(FState->GetFontSize());
            if (vertical) {
                FState->TextShift(0, shift);
            } else {
                const double th = FState->GetHorizScaling();
                FState->TextShift(shift * (std::isfinite(th) ? th : 1.0), 0);
                LLDx = shift;
            }
            FExportDev->UpdateTextShift(FState, n);
        } else if (element->IsString()) {
            FIsCapitalTJ = true;
            ShowString(PDBytesOf(element));
        }
    }
    RestoreState();
    FExportDev->EndStringOp(FState);
}

void TqvPDContentStream::ShowString(const AnsiString& Data)
{
    TqvPDFont* font = FState->GetFont();
    const bool drawChar = FExportDev->GetUseDrawChar();
    if (drawChar)
        FExportDev->BeginString(FState, Data);
    if (font->GetFontType() == Type3 && FExportDev->GetInterpretType3Chars())
        ShowType3Glyphs(Data);
    else if (drawChar)
        ShowGlyphs(Data);
    else if (!IsContentHidden())
        FExportDev->RawTextOut(FState, FState->GetCurX(), FState->GetCurY(), Data);
    if (drawChar)
        FExportDev->EndString(FState);
    FIsCapitalTJ = false;
}

void TqvPDContentStream::ShowGlyphs(const AnsiString& Data)
{
    TqvPDFont* font = FState->GetFont();
    const bool vertical = font->WritingMode() == wmVertical;
    const bool rawCodes = font->IsCIDFont() && !FExportDev->GetCIDToGIDNeeded();
    // Type 3 widths are in glyph space: through the font matrix they become text space per unit size.
    double widthScale = 1;
    if (font->GetFontType() == Type3)
        widthScale = font->GetFontMatrix() ? font->GetFontMatrix()->GetM11() : 0.001;
    // Byte positions are ints for the fonts; nothing shown reaches that length.
    const int size = static_cast<int>(std::min<size_t>(Data.size(), INT_MAX - 1));
    int pos = 1;
    while (pos <= size) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        // A font that cannot cut a code here passes one byte, so every string ends.
        if (font->GetNextChar(Data, pos, processed, code, name, dx, dy, ox, oy) == 0 || processed < 1) {
            ++pos;
            continue;
        }
        processed = std::min(processed, size - pos + 1);
        const int first = static_cast<uint8_t>(Data[static_cast<size_t>(pos) - 1]);
        if (rawCodes)
            code = processed == 1 ? first : (first << 8) | static_cast<uint8_t>(Data[static_cast<size_t>(pos)]);
        // A simple font's code that names no known character goes to the program as the byte
        // (a zero byte is passed over unless the font shows a glyph there). A composite font's
        // code, CID or glyph 0 is a glyph like any other: drawn and advanced.
        if (code == 0 && name.empty() && !font->IsCIDFont()) {
            code = first;
            if (first == 0 && !font->ShowsCodeZero()) {
                pos += processed;
                continue;
            }
        }
        // Word spacing belongs to the single-byte code 32 only.
        const double spacing = FState->GetCharSpace() + (processed == 1 && first == 32 ? FState->GetWordSpace() : 0);
        const double fontSize = FState->GetFontSize();
        if (vertical) {
            // The vertical advance is negative (downwards); the spacing is added to it as is.
            FState->SetCurCharW(dy * fontSize);
            FState->SetCurCharOrigin(ox * fontSize, oy * fontSize);
            dx = 0;
            dy = dy * fontSize + spacing;
        } else {
            dx *= widthScale;
            FState->SetCurCharW(dx * fontSize);
            FState->SetCurCharOrigin(0, 0);
            dx = (dx * fontSize + spacing) * FState->GetHorizScaling();
            dy = 0;
        }
        if (!IsContentHidden())
            FExportDev->DrawChar(FState, FState->GetCurX(), FState->GetCurY(), dx, dy, code, name);
        FState->Shift(dx, dy);
        pos += processed;
    }
}

const std::array<AnsiString, 256>& TqvPDContentStream::Type3GlyphNames(TqvPDFont* Font)
{
    if (FType3Names && FType3NamesFont == Font)
        return *FType3Names;
    FType3NamesFont = Font;
    if (FType3Names)
        for (auto& name : *FType3Names)
            name.clear();
    else
        FType3Names = std::make_unique<std::array<AnsiString, 256>>();
    TqvPDBaseObject* dict = Font->GetBaseObject();
    TqvPDBaseObject* encoding = dict && dict->IsDict() ? static_cast<TqvPDDictionary*>(dict)->LookUp("Encoding") : nullptr;
    ApplyDifferences(encoding && encoding->IsDict() ? static_cast<TqvPDDictionary*>(encoding)->LookUp("Differences")
                                                    : nullptr,
                     *FType3Names);
    return *FType3Names;
}

void TqvPDContentStream::ShowType3Glyphs(const AnsiString& Data)
{
    TqvPDFont* font = FState->GetFont();
    const auto& names = Type3GlyphNames(font);
    TqvPDBaseObject* dict = font->GetBaseObject();
    TqvPDBaseObject* procs = dict && dict->IsDict() ? static_cast<TqvPDDictionary*>(dict)->LookUp("CharProcs") : nullptr;
    if (procs && !procs->IsDict())
        procs = nullptr;
    // A font without resources of its own draws with those of the run showing it.
    auto* resources = dynamic_cast<TqvPDResource*>(font->GetResources());
    if (!resources)
        resources = FPageResource;
    // Glyph space is a thousandth of text space unless the font says otherwise.
    TqvPDMatrix fontMatrix(0.001, 0, 0, 0.001, 0, 0);
    if (font->GetFontMatrix())
        fontMatrix.Assign(*font->GetFontMatrix());
    const int size = static_cast<int>(std::min<size_t>(Data.size(), INT_MAX - 1));
    for (int pos = 1; pos <= size; ++pos) {
        const int code = static_cast<uint8_t>(Data[static_cast<size_t>(pos) - 1]);
        int processed = 0, unused = 0;
        AnsiString charName;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        font->GetNextChar(Data, pos, processed, unused, charName, dx, dy, ox, oy);
        // /Differences first; a code it leaves out takes its name from the base encoding.
        const AnsiString& name = names[static_cast<size_t>(code)].empty() ? charName : names[static_cast<size_t>(code)];
        TqvPDBaseObject* proc = name.empty() || !procs ? nullptr : static_cast<TqvPDDictionary*>(procs)->LookUp(name);
        // Widths are in glyph space; the position advances in text space.
        const double width = dx * fontMatrix.GetM11() * FState->GetFontSize();
        // Invisible text (Tr 3) paints nothing, whatever the procedure paints. A code without a
        // procedure draws nothing but still advances by its width and spacing.
        if (proc && proc->IsStream() && FState->GetRender() != 3 && !IsContentHidden())
            DrawType3Glyph(proc, resources, fontMatrix, code, width);
        FState->SetCurCharW(width);
        const double spacing = FState->GetCharSpace() + (code == 32 ? FState->GetWordSpace() : 0);
        FState->Shift((width + spacing) * FState->GetHorizScaling(), 0);
    }
}

void TqvPDContentStream::DrawType3Glyph(TqvPDBaseObject* Proc, TqvPDResource* Resources,
                                        const TqvPDMatrix& FontMatrix, int Code, double Width)
{
    // Past the page's run budget the procedure would not run anyway: skip the state copies.
    if (!tActiveRuns.empty() && tNestedRunsStarted >= kMaxRunsPerPage)
        return;
    const int depth = FSaveDepth;
    SaveState();
    // A dropped save must not leave the glyph's matrix in the CTM.
    if (FSaveDepth == depth) {
        RestoreState();
        return;
    }
    // The procedure's own paths would otherwise move the text position through Q.
    const double curX = FState->GetCurX(), curY = FState->GetCurY();
    const double lineX = FState->GetLineX(), lineY = FState->GetLineY();
    // Glyph space through the font matrix, the size (with horizontal scaling and rise), the
    // position on the line and the text matrix.
    const double fontSize = FState->GetFontSize();
    const TqvPDMatrix place(fontSize * FState->GetHorizScaling(), 0, 0, fontSize, curX, curY + FState->GetRise());
    const std::unique_ptr<TqvPDMatrix> glyph = FState->GetTextMatrix()->PreMultiply(place)->PreMultiply(FontMatrix);
    FState->ConcatCTM(*glyph);
    FExportDev->UpdateCTM(FState, *glyph);
    if (!FExportDev->BeginType3Char(FState, curX, curY, Width, 0, Code, TqvUnicodes{}, 0)) {
        TqvPDContentStream procedure(FParentDoc, FParentElement, Proc);
        procedure.SetIsNestedCall(true);
        procedure.SetIsGlyphProcedure(true);
        procedure.DispalyObject(FExportDev, FState, Resources);
    }
    RestoreState();
    FState->TextSetPos(lineX, lineY);
    FState->SetCurX(curX);
    FState->SetCurY(curY);
    // The procedure may have reported fonts of its own.
    FFontChanged = true;
}

} // namespace qv

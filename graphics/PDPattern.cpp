#include "graphics/PDPattern.h"

#include <algorithm>
#include <cmath>

#include "graphics/PDColorSpace.h"

#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "graphics/PDResource.h"

namespace qv {

namespace {

TqvPatternContentHooks gContentHooks;

} // namespace

void TqvPDPattern::SetContentHooks(const TqvPatternContentHooks& Hooks)
{
    gContentHooks = Hooks;
}

TqvPDPattern::TqvPDPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDPattern::~TqvPDPattern() = default;

TqvPDDictionary* TqvPDPattern::PatternDict() const
{
    if (!FBaseObject)
        return nullptr;
    if (FBaseObject->IsStream())
        return static_cast<TqvPDStream*>(FBaseObject)->Dict();
    return FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

TqvPDBaseObject* TqvPDPattern::LookUp(const char* Key) const
{
    TqvPDDictionary* dict = PatternDict();
    return dict ? dict->LookUp(Key) : nullptr;
}

std::unique_ptr<TqvPDPattern> TqvPDPattern::MakePattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                        const WideString& ATag, TqvPDBaseObject* ABaseObject)
{
    if (!ABaseObject)
        return nullptr;
    TqvPDDictionary* dict = nullptr;
    if (ABaseObject->IsStream())
        dict = static_cast<TqvPDStream*>(ABaseObject)->Dict();
    else if (ABaseObject->IsDict())
        dict = static_cast<TqvPDDictionary*>(ABaseObject);
    if (!dict)
        return nullptr;
    TqvPDBaseObject* type = dict->LookUp("PatternType");
    if (!type || !type->IsInteger())
        return nullptr;
    std::unique_ptr<TqvPDPattern> pattern;
    switch (static_cast<TqvPDInteger*>(type)->GetValue()) {
    case 1: pattern = std::make_unique<TqvPDTilingPattern>(AParentDoc, AParentElement, ABaseObject); break;
    case 2:
        pattern = MakeShaddingPattern(AParentDoc, AParentElement, ATag, dict->LookUp("Shading"));
        if (pattern && ABaseObject->IsDict())
            if (TqvPDBaseObject* matrix = dict->LookUp("Matrix"); matrix && matrix->IsArray())
                pattern->FMatrix = ReadMatrixfromArray(static_cast<TqvPDArray*>(matrix));
        break;
    default: return nullptr;
    }
    if (pattern)
        pattern->FTag = ATag;
    return pattern;
}

std::unique_ptr<TqvPDPattern> TqvPDPattern::MakeShaddingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                                const WideString& ATag, TqvPDBaseObject* ABaseObject)
{
    if (!ABaseObject || !ABaseObject->IsDict())
        return nullptr;
    TqvPDBaseObject* type = static_cast<TqvPDDictionary*>(ABaseObject)->LookUp("ShadingType");
    if (!type || !type->IsInteger())
        return nullptr;
    std::unique_ptr<TqvPDPattern> shading;
    switch (static_cast<TqvPDInteger*>(type)->GetValue()) {
    case 1: shading = std::make_unique<TqvPDShadingPatternFunctionbased>(AParentDoc, AParentElement, ABaseObject); break;
    case 2: shading = std::make_unique<TqvPDShadingPatternAxial>(AParentDoc, AParentElement, ABaseObject); break;
    case 3: shading = std::make_unique<TqvPDShadingPatternRadial>(AParentDoc, AParentElement, ABaseObject); break;
    case 4:
        shading = std::make_unique<TqvPDShadingPatternFreeFormGouraudShadedTriangleMesh>(AParentDoc, AParentElement,
                                                                                         ABaseObject);
        break;
    case 5:
        shading = std::make_unique<TqvPDShadingPatternLatticeFormGouraudShadedTriangleMesh>(AParentDoc, AParentElement,
                                                                                            ABaseObject);
        break;
    case 6: shading = std::make_unique<TqvPDShadingPatternCoonsPatchMesh>(AParentDoc, AParentElement, ABaseObject); break;
    case 7:
        shading = std::make_unique<TqvPDShadingPatternTensorProductPatchMesh>(AParentDoc, AParentElement, ABaseObject);
        break;
    default: return nullptr;
    }
    shading->GetMatrix();
    shading->FTag = ATag;
    return shading;
}

std::unique_ptr<TqvPDMatrix> TqvPDPattern::ReadMatrixfromArray(TqvPDArray* AArrayObj)
{
    double v[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; AArrayObj && i < 6; ++i)
        if (TqvPDBaseObject* e = AArrayObj->Get(i); e && e->IsNumber())
            v[i] = e->GetNumberValue();
    return std::make_unique<TqvPDMatrix>(v[0], v[1], v[2], v[3], v[4], v[5]);
}

TqvObject* TqvPDPattern::GetContent()
{
    if (!FContent && gContentHooks.Make)
        FContent = gContentHooks.Make(FParentDoc, this, FBaseObject);
    if (FContent && gContentHooks.Mark)
        gContentHooks.Mark(FContent.get());
    return FContent.get();
}

TqvPDResource* TqvPDPattern::GetResources()
{
    if (!FResources && FBaseObject && FBaseObject->IsStream())
        if (TqvPDBaseObject* resources = LookUp("Resources"))
            FResources = std::make_unique<TqvPDResource>(FParentDoc, this, resources);
    return FResources.get();
}

TqvPDMatrix* TqvPDPattern::GetMatrix()
{
    if (!FMatrix) {
        TqvPDBaseObject* matrix = LookUp("Matrix");
        FMatrix = matrix && matrix->IsArray() ? ReadMatrixfromArray(static_cast<TqvPDArray*>(matrix))
                                              : std::make_unique<TqvPDMatrix>();
    }
    return FMatrix.get();
}

// Tiling patterns.

TqvPDTilingPattern::TqvPDTilingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDPattern(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDTilingPattern::~TqvPDTilingPattern() = default;

int TqvPDTilingPattern::GetPaintType()
{
    if (!FPaintType)
        if (TqvPDBaseObject* value = LookUp("PaintType"); value && value->IsInteger())
            FPaintType = value;
    return FPaintType ? static_cast<int>(static_cast<TqvPDInteger*>(FPaintType)->GetValue()) : 1;
}

TqvPDRect* TqvPDTilingPattern::GetBBox()
{
    if (!FBBox)
        if (TqvPDBaseObject* box = LookUp("BBox"); box && box->IsArray())
            FBBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    return FBBox.get();
}

double TqvPDTilingPattern::GetCellXSpacing()
{
    if (FCellXSpacing == -1)
        if (TqvPDBaseObject* value = LookUp("XStep"); value && value->IsNumber())
            FCellXSpacing = value->GetNumberValue();
    return FCellXSpacing;
}

double TqvPDTilingPattern::GetCellYSpacing()
{
    if (FCellYSpacing == -1)
        if (TqvPDBaseObject* value = LookUp("YStep"); value && value->IsNumber())
            FCellYSpacing = value->GetNumberValue();
    return FCellYSpacing;
}

// Shadings.

TqvPDShadingPattern::TqvPDShadingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                         TqvPDBaseObject* ABaseObject, TqvShadingPatternType AType)
    : TqvPDPattern(AParentDoc, AParentElement, ABaseObject), FShadingPatternType(AType)
{
}

TqvPDDictionary* TqvPDShadingPattern::ShadingDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

TqvPDFunction* TqvPDShadingPattern::GetFunction()
{
    if (!FFunctionRead) {
        if (TqvPDDictionary* dict = ShadingDict()) {
            FFunctionRead = true;
            FFunction = TqvPDFunction::MakeFunction(dict->LookUp("Function"));
        }
    }
    return FFunction.get();
}

TqvPDShadingPattern::~TqvPDShadingPattern() = default;

const std::vector<std::unique_ptr<TqvPDFunction>>& TqvPDShadingPattern::GetComponentFunctions()
{
    if (!FComponentFunctionsRead) {
        if (TqvPDDictionary* dict = ShadingDict()) {
            FComponentFunctionsRead = true;
            TqvPDBaseObject* f = dict->LookUp("Function");
            if (f && f->IsArray()) {
                auto* array = static_cast<TqvPDArray*>(f);
                for (int i = 0; i < array->GetLength() && i < kMaxColorComps; ++i) {
                    std::unique_ptr<TqvPDFunction> one = TqvPDFunction::MakeFunction(array->GetRefObj(i));
                    if (!one) {
                        FComponentFunctions.clear();
                        break;
                    }
                    FComponentFunctions.push_back(std::move(one));
                }
            }
        }
    }
    return FComponentFunctions;
}

TqvPDColorSpace* TqvPDShadingPattern::GetColorSpace()
{
    if (!FColorSpaceRead) {
        if (TqvPDDictionary* dict = ShadingDict()) {
            FColorSpaceRead = true;
            if (TqvPDBaseObject* cs = dict->LookUp("ColorSpace"))
                FColorSpace = TqvPDColorSpace::MakeColorSpace(cs, "");
        }
    }
    return FColorSpace.get();
}

bool TqvPDShadingPattern::GetBBox(double& X0, double& Y0, double& X1, double& Y1)
{
    TqvPDDictionary* dict = ShadingDict();
    TqvPDBaseObject* box = dict ? dict->LookUp("BBox") : nullptr;
    if (!box || !box->IsArray() || static_cast<TqvPDArray*>(box)->GetLength() < 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        TqvPDBaseObject* n = static_cast<TqvPDArray*>(box)->GetRefObj(i);
        if (!n || !n->IsNumber() || !std::isfinite(n->GetNumberValue()))
            return false;
        v[i] = n->GetNumberValue();
    }
    X0 = std::min(v[0], v[2]), X1 = std::max(v[0], v[2]);
    Y0 = std::min(v[1], v[3]), Y1 = std::max(v[1], v[3]);
    return true;
}

TqvDoubleArray TqvPDShadingPattern::GetCoords()
{
    if (!FCoordsAssigned)
        if (TqvPDDictionary* dict = ShadingDict())
            if (TqvPDBaseObject* coords = dict->LookUp("Coords"); coords && coords->IsArray()) {
                auto* array = static_cast<TqvPDArray*>(coords);
                const int n = std::min(array->GetLength(), kMaxFunctionArgs);
                for (int i = 0; i < n; ++i) {
                    TqvPDBaseObject* e = array->Get(i);
                    FCoords[i] = e && e->IsNumber() ? e->GetNumberValue() : 0;
                    FCoordsAssigned = true;
                }
            }
    return FCoords;
}

TqvDoubleArray TqvPDShadingPattern::GetDomain()
{
    if (FDomain.empty()) {
        TqvPDDictionary* dict = ShadingDict();
        TqvPDBaseObject* domain = dict ? dict->LookUp("Domain") : nullptr;
        if (domain && domain->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(domain);
            const int n = std::min(array->GetLength(), kMaxFunctionArgs);
            for (int i = 0; i < n; ++i) {
                TqvPDBaseObject* e = array->Get(i);
                FDomain.push_back(e && e->IsNumber() ? e->GetNumberValue() : 0);
            }
        }
        if (FDomain.empty())
            FDomain = {0, 1};
        FDomainDoubleArray.fill(0);
        std::copy(FDomain.begin(), FDomain.end(), FDomainDoubleArray.begin());
    }
    return FDomainDoubleArray;
}

TqvBooleanArray TqvPDShadingPattern::GetExtend()
{
    if (FExtend.empty()) {
        TqvPDDictionary* dict = ShadingDict();
        TqvPDBaseObject* extend = dict ? dict->LookUp("Extend") : nullptr;
        if (extend && extend->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(extend);
            for (int i = 0; i < array->GetLength(); ++i) {
                TqvPDBaseObject* e = array->Get(i);
                FExtend.push_back(e && e->IsBoolean() && static_cast<TqvPDBoolean*>(e)->GetValue());
            }
        }
        if (FExtend.empty())
            FExtend = {false, false};
    }
    return FExtend;
}

TqvDoubleArray TqvPDShadingPattern::GetCoordsForAxisAcrossThePage() const
{
    TqvDoubleArray result{};
    if (FStartPointTillPageBorder && FEndPointTillPageBorder) {
        result[0] = FStartPointTillPageBorder->Fx;
        result[1] = FStartPointTillPageBorder->Fy;
        result[2] = FEndPointTillPageBorder->Fx;
        result[3] = FEndPointTillPageBorder->Fy;
    }
    return result;
}

} // namespace qv

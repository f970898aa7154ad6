// Patterns and shadings: a tiling pattern (a content stream repeated over a cell) and the
// shadings of types 1 to 7, read from their dictionaries on first request. The raster device
// keeps its per-shading working arrays and rendered tiles on these objects.
#pragma once

#include <memory>
#include <vector>

#include "core/PDElement.h"
#include "core/PDTypes.h"
#include "graphics/PDFunction.h"
#include "graphics/PDMatrix.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvPDArray;
class TqvPDDictionary;
class TqvPDRect;
class TqvPDResource;
class TqvPDColorSpace;
class TqvPDPattern;

enum TqvPatternType { ptTiling, ptShading };

enum TqvShadingPatternType {
    ptSHADING_TYPE_1_FUNCTION_BASED,
    ptSHADING_TYPE_2_AXIAL,
    ptSHADING_TYPE_3_RADIAL,
    ptSHADING_TYPE_4_FREE_FORM_GOURAUD_SHADED_TRIANGLE_MESH,
    ptSHADING_TYPE_5_LATTICE_FORM_GOURAUD_SHADED_TRIANGLE_MESH,
    ptSHADING_TYPE_6_COONS_PATCH_MESH,
    ptSHADING_TYPE_7_TENSOR_PRODUCT_PATCH_MESH,
};

using TqvBooleanArray = std::vector<bool>;
using TqvDoubleArrayDynamic = std::vector<double>;

class TqvDoubleClass {
public:
    double FValue = 0;
};

// A point the device computes.
class TqvDoublePointClass {
public:
    TqvDoublePointClass() = default;
    TqvDoublePointClass(double X, double Y) : Fx(X), Fy(Y) {}
    double Fx = 0;
    double Fy = 0;
};

// The content stream that paints a tiling pattern's cell belongs to the content interpreter,
// which installs these: Make builds it over the pattern's stream (the pattern owns the
// result), Mark flags it as a pattern stream on every request.
struct TqvPatternContentHooks {
    std::unique_ptr<TqvObject> (*Make)(TqvPDElementDoc* Doc, TqvPDPattern* Pattern, TqvPDBaseObject* Stream) = nullptr;
    void (*Mark)(TqvObject* Content) = nullptr;
};

class TqvPDPattern : public TqvPDElement {
public:
    TqvPDPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDPattern() override;

    virtual TqvPatternType GetPatternType() const = 0;

    // The pattern a /Pattern resource describes (tiling, or a shading pattern over its
    // /Shading dictionary with the pattern's /Matrix); nullptr when it describes none.
    static std::unique_ptr<TqvPDPattern> MakePattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                     const WideString& ATag, TqvPDBaseObject* ABaseObject);
    // The shading a /Shading dictionary describes; nullptr for anything else (streams
    // included).
    static std::unique_ptr<TqvPDPattern> MakeShaddingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                             const WideString& ATag, TqvPDBaseObject* ABaseObject);
    // Elements 0..5; an element that is missing or no number keeps the identity's value.
    static std::unique_ptr<TqvPDMatrix> ReadMatrixfromArray(TqvPDArray* AArrayObj);

    static void SetContentHooks(const TqvPatternContentHooks& Hooks);

    // The cell's content stream, made on first request through the installed hooks (nullptr
    // without them).
    TqvObject* GetContent();
    // For a pattern stream: its /Resources, made once found; nullptr while absent.
    TqvPDResource* GetResources();
    // Has no effect.
    void SetResources(TqvPDElement* /*Value*/) {}
    // The kept matrix, else /Matrix, else the identity; kept and owned by the pattern.
    TqvPDMatrix* GetMatrix();

    const WideString& GetTag() const { return FTag; }
    void SetTag(const WideString& Value) { FTag = Value; }
    const TqvColor& GetFillColor() const { return FFillColor; }
    void SetFillColor(const TqvColor& Value) { FFillColor = Value; }
    const TqvColor& GetStrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(const TqvColor& Value) { FStrokeColor = Value; }
    bool GetIsInnerPattern() const { return FIsInnerPattern; }
    void SetIsInnerPattern(bool Value) { FIsInnerPattern = Value; }

protected:
    // The base object when it is a dictionary, the stream's dictionary for a stream.
    TqvPDDictionary* PatternDict() const;
    TqvPDBaseObject* LookUp(const char* Key) const;

    WideString FTag;
    std::unique_ptr<TqvObject> FContent;
    TqvColor FFillColor;
    TqvColor FStrokeColor;
    std::unique_ptr<TqvPDResource> FResources;
    bool FIsInnerPattern = false;
    std::unique_ptr<TqvPDMatrix> FMatrix;
};

class TqvPDTilingPattern : public TqvPDPattern {
public:
    TqvPDTilingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDTilingPattern() override;

    TqvPatternType GetPatternType() const override { return ptTiling; }
    // /PaintType: 1 coloured, 2 uncoloured. A pattern without a usable one is painted as
    // coloured (1).
    int GetPaintType();
    // /BBox, made once; nullptr when absent or not an array.
    TqvPDRect* GetBBox();
    // /XStep and /YStep; -1 while absent.
    double GetCellXSpacing();
    double GetCellYSpacing();

    TStream* GetProcessedBMTileStream() const { return FProcessedBMTileStream.get(); }
    void SetProcessedBMTileStream(std::unique_ptr<TStream> Value) { FProcessedBMTileStream = std::move(Value); }

private:
    TqvPDBaseObject* FPaintType = nullptr;
    std::unique_ptr<TqvPDRect> FBBox;
    double FCellXSpacing = -1;
    double FCellYSpacing = -1;
    std::unique_ptr<TStream> FProcessedBMTileStream;
};

class TqvPDShadingPattern : public TqvPDPattern {
public:
    ~TqvPDShadingPattern() override;
    TqvPatternType GetPatternType() const override { return ptShading; }
    TqvShadingPatternType GetShadingPatternType() const { return FShadingPatternType; }

    // /Function made on first request and owned; nullptr when absent or not buildable (an
    // array of functions included).
    TqvPDFunction* GetFunction();
    // A /Function array: one function per colour component, each made once and owned; empty
    // for a single function or when any element is not a function.
    const std::vector<std::unique_ptr<TqvPDFunction>>& GetComponentFunctions();
    // /ColorSpace made once and owned; nullptr when absent or not a space.
    TqvPDColorSpace* GetColorSpace();
    // /BBox in shading space; false when absent or not four numbers.
    bool GetBBox(double& X0, double& Y0, double& X1, double& Y1);
    // /Coords into 32 Doubles (non-numbers leave 0), read until one element was found.
    TqvDoubleArray GetCoords();
    // /Domain (at most 32 numbers), else 0 1; the rest 0.
    TqvDoubleArray GetDomain();
    // /Extend (non-Booleans count as false), else false, false.
    TqvBooleanArray GetExtend();
    // Start x, start y, end x, end y of the two page-border points; all 0 unless both are set.
    TqvDoubleArray GetCoordsForAxisAcrossThePage() const;

    // Working data of the raster device, as it stored it.
    TqvDoubleArray GetCoordsAccordingToUnitMatrix() const { return FCoordsAccTounitTransform; }
    void SetCoordsAccordingToUnitMatrix(const TqvDoubleArray& Value) { FCoordsAccTounitTransform = Value; }
    const TqvDoubleArrayDynamic& GetColors() const { return FColors; }
    void SetColors(TqvDoubleArrayDynamic Value) { FColors = std::move(Value); }
    const TqvDoubleArrayDynamic& GetColorsAcrossPage() const { return FColorsAccordPage; }
    void SetColorsAcrossPage(TqvDoubleArrayDynamic Value) { FColorsAccordPage = std::move(Value); }
    const TqvDoubleArrayDynamic& GetParametricVariables() const { return FParametricVariablesArray; }
    void SetParametricVariables(TqvDoubleArrayDynamic Value) { FParametricVariablesArray = std::move(Value); }
    const TqvDoubleArrayDynamic& GetParametricVariablesAcrossPage() const { return FParametricVariablesArrayAccordPage; }
    void SetParametricVariablesAcrossPage(TqvDoubleArrayDynamic Value)
    {
        FParametricVariablesArrayAccordPage = std::move(Value);
    }
    bool GetColorsAssigned() const { return FColorsAssigned; }
    void SetColorsAssigned(bool Value) { FColorsAssigned = Value; }
    TqvDoublePointClass* GetStartPointTillPageBorder() const { return FStartPointTillPageBorder.get(); }
    void SetStartPointTillPageBorder(std::unique_ptr<TqvDoublePointClass> Value)
    {
        FStartPointTillPageBorder = std::move(Value);
    }
    TqvDoublePointClass* GetEndPointTillPageBorder() const { return FEndPointTillPageBorder.get(); }
    void SetEndPointTillPageBorder(std::unique_ptr<TqvDoublePointClass> Value)
    {
        FEndPointTillPageBorder = std::move(Value);
    }

protected:
    TqvPDShadingPattern(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                        TqvShadingPatternType AType);
    // The shading dictionary; nullptr when the base object is not a dictionary.
    TqvPDDictionary* ShadingDict() const;

    std::unique_ptr<TqvDoublePointClass> FStartPointTillPageBorder;
    std::unique_ptr<TqvDoublePointClass> FEndPointTillPageBorder;
    TqvShadingPatternType FShadingPatternType;
    std::unique_ptr<TqvPDFunction> FFunction;
    bool FFunctionRead = false;
    std::vector<std::unique_ptr<TqvPDFunction>> FComponentFunctions;
    bool FComponentFunctionsRead = false;
    std::unique_ptr<TqvPDColorSpace> FColorSpace;
    bool FColorSpaceRead = false;
    TqvBooleanArray FExtend;
    TqvDoubleArrayDynamic FDomain;
    TqvDoubleArray FDomainDoubleArray{};
    TqvDoubleArray FCoords{};
    bool FCoordsAssigned = false;
    bool FColorsAssigned = false;
    TqvDoubleArrayDynamic FColors;
    TqvDoubleArrayDynamic FColorsAccordPage;
    TqvDoubleArray FCoordsAccTounitTransform{};
    TqvDoubleArrayDynamic FParametricVariablesArray;
    TqvDoubleArrayDynamic FParametricVariablesArrayAccordPage;
};

class TqvPDShadingPatternFunctionbased : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternFunctionbased(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject, ptSHADING_TYPE_1_FUNCTION_BASED) {}
};

class TqvPDShadingPatternAxial : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternAxial(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject, ptSHADING_TYPE_2_AXIAL)
    {
        FColorsAssigned = false;
        FCoordsAssigned = false;
    }
};

class TqvPDShadingPatternRadial : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternRadial(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject, ptSHADING_TYPE_3_RADIAL) {}

    // Working data of the raster device.
    std::vector<TqvDoublePointClass>& GetCentersOfCircles() { return FCentersOfCircles; }
    TqvDoubleArray& GetRadXYofTwoCirclesAccTounitTransform() { return FRadXYofTwoCirclesAccTounitTransform; }
    TqvDoubleArray& GetRadialTransform() { return FRadialTransform; }

private:
    std::vector<TqvDoublePointClass> FCentersOfCircles;
    TqvDoubleArray FRadXYofTwoCirclesAccTounitTransform{};
    TqvDoubleArray FRadialTransform{};
};

// Mesh shadings live in streams in real files and are never built from them; a dictionary of
// one of these types makes the class, but no mesh data is read.
class TqvPDShadingPatternFreeFormGouraudShadedTriangleMesh : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternFreeFormGouraudShadedTriangleMesh(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                         TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject,
                              ptSHADING_TYPE_4_FREE_FORM_GOURAUD_SHADED_TRIANGLE_MESH) {}
};

class TqvPDShadingPatternLatticeFormGouraudShadedTriangleMesh : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternLatticeFormGouraudShadedTriangleMesh(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                            TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject,
                              ptSHADING_TYPE_5_LATTICE_FORM_GOURAUD_SHADED_TRIANGLE_MESH) {}
};

class TqvPDShadingPatternCoonsPatchMesh : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternCoonsPatchMesh(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject, ptSHADING_TYPE_6_COONS_PATCH_MESH) {}
};

class TqvPDShadingPatternTensorProductPatchMesh : public TqvPDShadingPattern {
public:
    TqvPDShadingPatternTensorProductPatchMesh(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                              TqvPDBaseObject* ABaseObject)
        : TqvPDShadingPattern(AParentDoc, AParentElement, ABaseObject, ptSHADING_TYPE_7_TENSOR_PRODUCT_PATCH_MESH) {}
};

} // namespace qv

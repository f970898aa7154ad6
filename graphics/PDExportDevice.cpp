#include "graphics/PDExportDevice.h"

#include <cmath>

namespace qv {

void TqvPDExportDevice::SetDefaultCTM(const TqvPDMatrix& Matrix)
{
    if (!FDefaultCTM)
        FDefaultCTM = std::make_unique<TqvPDMatrix>();
    if (!FDefaultInverseCTM)
        FDefaultInverseCTM = std::make_unique<TqvPDMatrix>();
    FDefaultCTM->Assign(Matrix);
    const double a = Matrix.GetM11(), b = Matrix.GetM12(), c = Matrix.GetM21(), d = Matrix.GetM22();
    const double e = Matrix.GetDx(), f = Matrix.GetDy();
    const double det = a * d - b * c;
    // A zero resolution or a degenerate matrix would give infinities; keep an identity instead.
    if (det == 0 || !std::isfinite(1 / det)) {
        FDefaultInverseCTM->SetValues(1, 0, 0, 1, 0, 0);
        return;
    }
    const double r = 1 / det;
    FDefaultInverseCTM->SetValues(d * r, -b * r, -c * r, a * r, r * (c * f - d * e), r * (b * e - a * f));
}

bool TqvPDExportDevice::CheckPageSlice(TqvObject* Page, double hDPI, double vDPI, int Rotate, bool UseMediaBox,
                                       bool Crop, double SliceX, double SliceY, double SliceW, double SliceH)
{
    return true;
}

void TqvPDExportDevice::ConvertDevToUser(double Dx, double Dy, double& Ux, double& Uy)
{
    if (!FDefaultInverseCTM) {
        Ux = Dx;
        Uy = Dy;
        return;
    }
    FDefaultInverseCTM->Transform(Dx, Dy, Ux, Uy);
}

void TqvPDExportDevice::ConvertUserToDev(double Ux, double Uy, double& Dx, double& Dy)
{
    if (FDefaultCTM) {
        FDefaultCTM->Transform(Ux, Uy, Dx, Dy);
    } else {
        Dx = Ux;
        Dy = Uy;
    }
    // Half a pixel, so that callers who truncate get the nearest pixel.
    Dx += 0.5;
    Dy += 0.5;
}

void TqvPDExportDevice::UpdateAll(TqvPDState* State)
{
    UpdateLineDash(State);
    UpdateFlatness(State);
    UpdateLineJoin(State);
    UpdateLineCap(State);
    UpdateMiterLimit(State);
    UpdateLineWidth(State);
    UpdateStrokeAdjust(State);
    UpdateFillColorSpace(State);
    UpdateFillColor(State);
    UpdateStrokeColorSpace(State);
    UpdateStrokeColor(State);
    UpdateBlendMode(State);
    UpdateFillOpacity(State);
    UpdateStrokeOpacity(State);
    UpdateFillOverPrint(State);
    UpdateStrokeOverPrint(State);
    UpdateTransfer(State);
}

} // namespace qv

// Test helpers for the font-program readers: the corpus's embedded font programs, outlines
// replayed into comparable contours, and FreeType's reading of the same bytes as the oracle.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fonts/qvFontEngine.h"
#include "support/FilterSupport.h"
#include "support/TestSupport.h"

namespace qvtest {

enum class FontKind { TrueType, Type1, CFF };

struct CorpusFont {
    std::string pdf;
    std::string key;
    qv::Bytes data;
};

inline bool LooksLikeTrueType(const qv::Bytes& D)
{
    return D.size() > 12 && ((D[0] == 0 && D[1] == 1 && D[2] == 0 && D[3] == 0) ||
                             (D[0] == 't' && D[1] == 'r' && D[2] == 'u' && D[3] == 'e'));
}

inline bool LooksLikeType1(const qv::Bytes& D)
{
    if (D.size() > 2 && D[0] == 0x80 && D[1] == 1)
        return true;
    std::string Head(D.begin(), D.begin() + static_cast<long>(std::min<size_t>(D.size(), 64)));
    return Head.rfind("%!PS-AdobeFont", 0) == 0 || Head.rfind("%!FontType", 0) == 0;
}

inline bool LooksLikeCFF(const qv::Bytes& D)
{
    return D.size() > 4 && D[0] == 1 && D[2] >= 4 && D[3] >= 1 && D[3] <= 4;
}

// Embedded font programs of the corpus files with the feature, decoded by qpdf once per run.
inline const std::vector<CorpusFont>& CorpusFonts(FontKind Kind)
{
    static std::once_flag Once;
    static std::vector<CorpusFont> TT, T1, CFF;
    std::call_once(Once, [] {
        if (!HaveCorpus() || !HaveTool("qpdf"))
            return;
        std::vector<std::string> Pdfs;
        std::set<std::string> Classic; // PDFs listed with TrueType or Type 1 fonts
        for (const auto& Row : ReadManifest()) {
            std::string F = "," + Row.features + ",";
            if (!Row.password.empty())
                continue;
            if (F.find(",tt,") != std::string::npos || F.find(",t1,") != std::string::npos ||
                F.find(",cff,") != std::string::npos || F.find(",otf,") != std::string::npos ||
                F.find(",t1c,") != std::string::npos) {
                Pdfs.push_back(CorpusFile(Row.file));
                if (F.find(",tt,") != std::string::npos || F.find(",t1,") != std::string::npos)
                    Classic.insert(Pdfs.back());
            }
        }
        auto Streams = ExtractStreams(Pdfs, MakeTempDir(), true);
        for (const auto& [Pdf, List] : Streams)
            for (const auto& S : List) {
                if (S.dataFile.empty())
                    continue;
                qv::Bytes D;
                try {
                    D = ReadFileBytes(S.dataFile);
                } catch (...) {
                    continue;
                }
                if (LooksLikeCFF(D))
                    CFF.push_back({Pdf, S.key, std::move(D)});
                else if (!Classic.count(Pdf))
                    continue;
                else if (LooksLikeTrueType(D))
                    TT.push_back({Pdf, S.key, std::move(D)});
                else if (LooksLikeType1(D))
                    T1.push_back({Pdf, S.key, std::move(D)});
            }
    });
    return Kind == FontKind::TrueType ? TT : Kind == FontKind::Type1 ? T1 : CFF;
}

// One contour as a list of segments in font units (y up): each segment is its control points
// and end point; the contour starts at (sx, sy).
struct Segment {
    int degree = 1; // 1 line, 2 quadratic, 3 cubic
    std::vector<double> pts; // control points then the end point, x y pairs
};
struct Contour {
    double sx = 0, sy = 0;
    std::vector<Segment> segs;
    bool transformed = false;
};
using Outline = std::vector<Contour>;

// Drops zero-length lines and empty contours, and adds the closing line where a contour does not
// end at its start.
inline void Normalize(Outline& O)
{
    Outline R;
    for (auto& C : O) {
        double X = C.sx, Y = C.sy;
        std::vector<Segment> Segs;
        for (auto& S : C.segs) {
            double EX = S.pts[S.pts.size() - 2], EY = S.pts.back();
            if (S.degree == 1 && EX == X && EY == Y)
                continue;
            Segs.push_back(S);
            X = EX;
            Y = EY;
        }
        if (Segs.empty())
            continue;
        if (X != C.sx || Y != C.sy)
            Segs.push_back({1, {C.sx, C.sy}});
        C.segs = std::move(Segs);
        R.push_back(std::move(C));
    }
    O = std::move(R);
}

// Replays our instructions the way the devices do (pending matrix applied at otAddShape) and
// turns device units back into font units at scale 1 (y flipped back). Every curve is the cubic
// the devices draw.
inline Outline ReplayOutline(const qv::TqvGlyphDrawingData* D)
{
    using C = qv::TqvGlyphDrawingCommand;
    Outline All, Shape;
    double M[6] = {1, 0, 0, 1, 0, 0};
    bool HaveM = false;
    Contour Cur;
    bool Open = false;
    double CX = 0, CY = 0;
    auto Finish = [&] {
        if (Open && !Cur.segs.empty())
            Shape.push_back(Cur);
        Cur = Contour();
        Open = false;
    };
    auto StartAt = [&](double X, double Y) {
        Finish();
        Cur.sx = X;
        Cur.sy = Y;
        Open = true;
        CX = X;
        CY = Y;
    };
    auto FlushShape = [&] {
        Finish();
        for (auto& Ct : Shape) {
            auto Tr = [&](double& X, double& Y) {
                if (HaveM) {
                    double NX = M[0] * X + M[2] * Y + M[4];
                    double NY = M[1] * X + M[3] * Y + M[5];
                    X = NX;
                    Y = NY;
                }
                Y = -Y;
            };
            Tr(Ct.sx, Ct.sy);
            for (auto& S : Ct.segs)
                for (size_t I = 0; I + 1 < S.pts.size(); I += 2)
                    Tr(S.pts[I], S.pts[I + 1]);
            Ct.transformed = HaveM && !(M[0] == 1 && M[1] == 0 && M[2] == 0 && M[3] == 1);
            All.push_back(Ct);
        }
        Shape.clear();
        HaveM = false;
    };
    if (!D)
        return All;
    for (const auto& I : D->Items()) {
        const double* A = I.Arguments;
        switch (I.Command) {
        case C::otMoveTo:
            StartAt(A[0], A[1]);
            break;
        case C::otLineTo:
            if (!Open || A[0] != CX || A[1] != CY)
                StartAt(A[0], A[1]);
            Cur.segs.push_back({1, {A[2], A[3]}});
            CX = A[2];
            CY = A[3];
            break;
        case C::otCurveTo:
            if (!Open || A[0] != CX || A[1] != CY)
                StartAt(A[0], A[1]);
            Cur.segs.push_back({3, {A[2], A[3], A[4], A[5], A[6], A[7]}});
            CX = A[6];
            CY = A[7];
            break;
        case C::otClosePath:
            Finish();
            break;
        case C::otTransform:
            for (int K = 0; K < 6; ++K)
                M[K] = A[K];
            HaveM = true;
            break;
        case C::otAddShape:
            FlushShape();
            break;
        }
    }
    FlushShape();
    Normalize(All);
    return All;
}

// The pen position of a contour under construction: the start, or the end of its last segment.
inline void PenOf(const Contour& C, double& X, double& Y)
{
    X = C.segs.empty() ? C.sx : C.segs.back().pts[C.segs.back().pts.size() - 2];
    Y = C.segs.empty() ? C.sy : C.segs.back().pts.back();
}

// FreeType's outline (unscaled when loaded so) as contours. A quadratic S, C, E is raised to the
// cubic with controls S + 2/3 (C - S) and E + 2/3 (C - E), the exact same curve.
inline Outline FreeTypeOutline(FT_Outline* O)
{
    Outline R;
    FT_Outline_Funcs F{};
    F.move_to = [](const FT_Vector* To, void* U) {
        auto* R = static_cast<Outline*>(U);
        R->push_back(Contour());
        R->back().sx = double(To->x);
        R->back().sy = double(To->y);
        return 0;
    };
    F.line_to = [](const FT_Vector* To, void* U) {
        static_cast<Outline*>(U)->back().segs.push_back({1, {double(To->x), double(To->y)}});
        return 0;
    };
    F.conic_to = [](const FT_Vector* C, const FT_Vector* To, void* U) {
        Contour& Ct = static_cast<Outline*>(U)->back();
        double SX, SY;
        PenOf(Ct, SX, SY);
        const double CX = double(C->x), CY = double(C->y), EX = double(To->x), EY = double(To->y);
        Ct.segs.push_back({3, {SX + 2.0 / 3.0 * (CX - SX), SY + 2.0 / 3.0 * (CY - SY), EX + 2.0 / 3.0 * (CX - EX),
                               EY + 2.0 / 3.0 * (CY - EY), EX, EY}});
        return 0;
    };
    F.cubic_to = [](const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* U) {
        static_cast<Outline*>(U)->back().segs.push_back(
            {3, {double(C1->x), double(C1->y), double(C2->x), double(C2->y), double(To->x), double(To->y)}});
        return 0;
    };
    FT_Outline_Decompose(O, &F, &R);
    Normalize(R);
    return R;
}

// Empty when equal; otherwise a description of the first difference. Contours drawn through a
// component matrix may differ by FreeType's fixed-point rounding (one unit).
inline std::string CompareOutlines(const Outline& Ours, const Outline& Theirs, double Tolerance = 1e-6)
{
    if (Ours.size() != Theirs.size())
        return "contours " + std::to_string(Ours.size()) + " vs " + std::to_string(Theirs.size());
    for (size_t I = 0; I < Ours.size(); ++I) {
        const auto& A = Ours[I];
        const auto& B = Theirs[I];
        double Tol = A.transformed ? 1.0 : Tolerance;
        auto Near = [&](double X, double Y) { return std::fabs(X - Y) <= Tol; };
        std::string Where = "contour " + std::to_string(I);
        if (!Near(A.sx, B.sx) || !Near(A.sy, B.sy))
            return Where + " start (" + std::to_string(A.sx) + "," + std::to_string(A.sy) + ") vs (" +
                   std::to_string(B.sx) + "," + std::to_string(B.sy) + ")";
        if (A.segs.size() != B.segs.size())
            return Where + " segments " + std::to_string(A.segs.size()) + " vs " +
                   std::to_string(B.segs.size());
        for (size_t J = 0; J < A.segs.size(); ++J) {
            if (A.segs[J].degree != B.segs[J].degree)
                return Where + " segment " + std::to_string(J) + " degree " +
                       std::to_string(A.segs[J].degree) + " vs " + std::to_string(B.segs[J].degree);
            for (size_t K = 0; K < A.segs[J].pts.size(); ++K)
                if (!Near(A.segs[J].pts[K], B.segs[J].pts[K]))
                    return Where + " segment " + std::to_string(J) + " point " + std::to_string(K) +
                           ": " + std::to_string(A.segs[J].pts[K]) + " vs " +
                           std::to_string(B.segs[J].pts[K]);
        }
    }
    return {};
}

struct FreeTypeLib {
    FT_Library lib = nullptr;
    FreeTypeLib() { FT_Init_FreeType(&lib); }
    ~FreeTypeLib() { FT_Done_FreeType(lib); }
};

struct FreeTypeFace {
    FT_Face face = nullptr;
    FreeTypeFace(FT_Library L, const qv::Bytes& D)
    {
        if (FT_New_Memory_Face(L, D.data(), static_cast<FT_Long>(D.size()), 0, &face) != 0)
            face = nullptr;
    }
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

} // namespace qvtest

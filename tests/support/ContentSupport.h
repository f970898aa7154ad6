// Running content through the interpreter for tests, fuzz targets and benchmarks: a device that
// records what it is told, and a page's content streams joined into one stream in memory.
// Header only, so programs that link the library alone can use it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDDictionary.h"
#include "core/PDStream.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDContents.h"
#include "graphics/PDExportDevice.h"
#include "graphics/PDImage.h"
#include "graphics/PDPage.h"
#include "graphics/PDPath.h"
#include "graphics/PDState.h"
#include "platform/base/RtlStreams.h"

namespace qvtest {

// Logs each operation as one line: its name and the values it reads from the state. With
// Counting set it only counts them.
class TRecordingDevice : public qv::TqvPDExportDevice {
public:
    std::vector<std::string> Log;
    long long Count = 0;
    bool Counting = false;

    void SaveState(qv::TqvPDState*) override { Add("SaveState"); }
    void RestoreState(qv::TqvPDState*) override { Add("RestoreState"); }
    void UpdateAll(qv::TqvPDState*) override { Add("UpdateAll"); }
    void UpdateCTM(qv::TqvPDState*, const qv::TqvPDMatrix& M) override
    {
        Add("UpdateCTM", {M.GetM11(), M.GetM12(), M.GetM21(), M.GetM22(), M.GetDx(), M.GetDy()});
    }
    void UpdateLineDash(qv::TqvPDState* S) override
    {
        qv::TqvDashArray dash;
        int len = 0;
        double start = 0;
        S->GetLineDash(dash, len, start);
        std::vector<double> values(dash.begin(), dash.begin() + len);
        values.push_back(start);
        Add("UpdateLineDash", values);
    }
    void UpdateFlatness(qv::TqvPDState* S) override { Add("UpdateFlatness", {S->GetFlatness()}); }
    void UpdateLineJoin(qv::TqvPDState* S) override { Add("UpdateLineJoin", {double(S->GetLineJoin())}); }
    void UpdateLineCap(qv::TqvPDState* S) override { Add("UpdateLineCap", {double(S->GetLineCap())}); }
    void UpdateMiterLimit(qv::TqvPDState* S) override { Add("UpdateMiterLimit", {S->GetMiterLimit()}); }
    void UpdateLineWidth(qv::TqvPDState* S) override { Add("UpdateLineWidth", {S->GetLineWidth()}); }
    void UpdateFillColorSpace(qv::TqvPDState*) override { Add("UpdateFillColorSpace"); }
    void UpdateStrokeColorSpace(qv::TqvPDState*) override { Add("UpdateStrokeColorSpace"); }
    void UpdateFillColor(qv::TqvPDState* S) override
    {
        qv::TqvColor c;
        S->GetFillColor(c);
        Add("UpdateFillColor", Comps(c));
    }
    void UpdateStrokeColor(qv::TqvPDState* S) override
    {
        qv::TqvColor c;
        S->GetStrokeColor(c);
        Add("UpdateStrokeColor", Comps(c));
    }
    void ClearSoftMask(qv::TqvPDState*) override { Add("ClearSoftMask"); }
    void EndExGState(qv::TqvPDState*) override { Add("EndExGState"); }
    void Stroke(qv::TqvPDState* S) override { Add("Stroke", {double(S->GetPath()->SubPathCount())}); }
    void Fill(qv::TqvPDState* S) override { Add("Fill", {double(S->GetPath()->SubPathCount())}); }
    void EvenOddFill(qv::TqvPDState* S) override { Add("EvenOddFill", {double(S->GetPath()->SubPathCount())}); }
    void Clip(qv::TqvPDState* S) override { Add("Clip", {double(S->GetPath()->SubPathCount())}); }
    void EvenOddClip(qv::TqvPDState* S) override { Add("EvenOddClip", {double(S->GetPath()->SubPathCount())}); }
    // Size, and 1 for an inline image.
    void DrawImage(qv::TqvPDState*, qv::TqvPDImage* I) override
    {
        Add("DrawImage", {double(I->GetWidth()), double(I->GetHeight()), I->GetIsInlineImage() ? 1.0 : 0.0});
    }

    std::string Joined() const
    {
        std::string out;
        for (const auto& line : Log)
            out += line + "\n";
        return out;
    }

protected:
    // Counts the line and keeps it unless Counting.
    void Note(const std::string& Line)
    {
        ++Count;
        if (!Counting)
            Log.push_back(Line);
    }

private:
    // The first four components, as reals.
    static std::vector<double> Comps(const qv::TqvColor& C)
    {
        return {C.Comps[0] / 65536.0, C.Comps[1] / 65536.0, C.Comps[2] / 65536.0, C.Comps[3] / 65536.0};
    }
    void Add(const char* Name, const std::vector<double>& Values = {})
    {
        ++Count;
        if (Counting)
            return;
        std::string line = Name;
        for (double v : Values) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.4g", v);
            line += buf;
        }
        Log.push_back(line);
    }
};

// A number as the recording device writes it (four significant digits).
inline std::string FormatNumber(double V)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", V);
    return buf;
}

// A direct stream over Data in memory, with an empty dictionary for Doc.
inline std::unique_ptr<qv::TqvPDStream> MemoryContent(const std::string& Data, qv::TqvPDObjectDoc* Doc = nullptr)
{
    auto* store = new qv::TMemoryStream(qv::Bytes(Data.begin(), Data.end()));
    auto* data = new qv::TqvMemoryStream(store, 0, Data.size(), true, true);
    return std::make_unique<qv::TqvPDStream>(data, std::make_unique<qv::TqvPDDictionary>(Doc));
}

// The decoded bytes of every content stream of the page, one line break between them (at most
// MaxBytes in all); empty for a page without contents.
inline std::string JoinedPageContent(qv::TqvPDPage* Page, uint64_t MaxBytes = 64u << 20)
{
    std::string out;
    qv::TqvPDContents* contents = Page->GetContents();
    if (!contents)
        return out;
    for (int i = 0; i < contents->GetStreamCount() && out.size() < MaxBytes; ++i) {
        qv::TqvPDContentStream* element = contents->GetContentStream(i);
        qv::TqvPDBaseObject* obj = element ? element->GetBaseObject() : nullptr;
        if (!obj || !obj->IsStream())
            continue;
        const qv::Bytes data = static_cast<qv::TqvPDStream*>(obj)->ReadAll(MaxBytes - out.size());
        out.append(data.begin(), data.end());
        out += '\n';
    }
    return out;
}

} // namespace qvtest

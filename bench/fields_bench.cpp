// 1,000 text and combo fields (half each) created on a blank page and saved; the same form filled
// with new values and saved with its appearances made again; beside "qpdf --generate-appearances"
// on that form (goals: regeneration at most twice qpdf's time, its growth in file size at most
// 1.5 times qpdf's); one field of it filled and saved incrementally (appends that field, not the
// form). Counters: objects added, output bytes, growth over the form, bytes appended.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormTextField.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

constexpr int kFields = 1000;

std::string TempDir()
{
    char pattern[] = "/tmp/qv_fields_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

int64_t FileSize(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// One blank A4 page with its cross-reference table.
std::string BlankPdf()
{
    const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>"};
    std::string pdf = "%PDF-1.7\n";
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    for (int i = 0; i < 3; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    return pdf + xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

TqvPDColorValue White()
{
    TqvPDColorValue c;
    c.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    c.Values[0] = c.Values[1] = c.Values[2] = 1;
    return c;
}

// 1,000 fields in a grid of 20 columns, 10 x 6 points each.
void AddFields(TqvPDDocument& Doc)
{
    for (int i = 0; i < kFields; ++i) {
        std::unique_ptr<TqvPDFormField> f;
        if (i % 2) {
            auto c = std::make_unique<TqvPDFormComboBox>();
            for (const char* item : {"one", "two", "three"})
                c->AddItem(item);
            c->SetSelectedItemIndex(i % 3);
            f = std::move(c);
        } else {
            f = std::make_unique<TqvPDFormTextField>();
            f->SetValue(u"v" + std::u16string(1, char16_t('0' + i % 10)));
        }
        f->SetFieldName("f" + std::to_string(i));
        const double x = 10 + (i % 20) * 28.0, y = 10 + (i / 20) * 16.0;
        f->SetRect(TqvPDRect(x, y, x + 26, y + 14));
        f->SetBackGroundColor(White());
        f->SetFont(std::make_unique<TqvFont>("Arial", 8, TFontStyles{}, 0));
        Doc.AddFormField(f.get(), 1);
    }
}

struct TForm {
    std::string Dir, Blank, Form;
};

const TForm& Form()
{
    static TForm form = [] {
        TForm f;
        f.Dir = TempDir();
        f.Blank = f.Dir + "/blank.pdf";
        f.Form = f.Dir + "/form.pdf";
        const std::string blank = BlankPdf();
        TFileStream(f.Blank, TFileMode::fmCreate).Write(blank.data(), static_cast<int64_t>(blank.size()));
        TqvPDDocument doc;
        doc.LoadDocument(f.Blank);
        AddFields(doc);
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(f.Form, flags);
        return f;
    }();
    return form;
}

void CreateFields(benchmark::State& State)
{
    const TForm& form = Form();
    int64_t size = 0, objects = 0;
    for (auto _ : State) {
        TqvPDDocument doc;
        doc.LoadDocument(form.Blank);
        const uint32_t before = doc.GetLastObjectNumber();
        AddFields(doc);
        objects = doc.GetLastObjectNumber() - before;
        TMemoryStream out;
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(&out, flags);
        size = out.GetSize();
    }
    State.counters["objects_added"] = static_cast<double>(objects);
    State.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(CreateFields)->Unit(benchmark::kMillisecond);

void RegenerateFields(benchmark::State& State)
{
    const TForm& form = Form();
    int64_t size = 0, objects = 0;
    for (auto _ : State) {
        TqvPDDocument doc;
        doc.LoadDocument(form.Form);
        const uint32_t before = doc.GetLastObjectNumber();
        TqvPDPage* page = doc.GetPage(1);
        for (int i = 1; i <= page->GetFormFieldCount(); ++i)
            // Fields alternate text (even positions from 0) and combo: each gets a value it takes.
            page->GetFormField(i)->SetValue((i - 1) % 2 ? u"three" : u"new value");
        TMemoryStream out;
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(&out, flags);
        objects = doc.GetLastObjectNumber() - before;
        size = out.GetSize();
    }
    State.counters["objects_added"] = static_cast<double>(objects);
    State.counters["bytes"] = static_cast<double>(size);
    State.counters["growth"] = static_cast<double>(size - FileSize(form.Form));
}
BENCHMARK(RegenerateFields)->Unit(benchmark::kMillisecond);

// One field of the form filled and saved incrementally: only that field's objects are appended,
// whatever the form's size.
void FillOneFieldIncremental(benchmark::State& State)
{
    const TForm& form = Form();
    int64_t appended = 0;
    for (auto _ : State) {
        TqvPDDocument doc;
        doc.LoadDocument(form.Form);
        doc.GetPage(1)->GetFormField(kFields / 2 + 1)->SetValue(u"one new value");
        TMemoryStream out;
        TqvPDSaveFlags flags;
        flags.Incremental = true;
        doc.SaveDocument(&out, flags);
        appended = out.GetSize() - FileSize(form.Form);
    }
    State.counters["appended"] = static_cast<double>(appended);
}
BENCHMARK(FillOneFieldIncremental)->Unit(benchmark::kMillisecond);

void QpdfGenerateAppearances(benchmark::State& State)
{
    const TForm& form = Form();
    const std::string out = form.Dir + "/qpdf.pdf";
    const std::string cmd = "qpdf --generate-appearances '" + form.Form + "' '" + out + "' 2>/dev/null";
    for (auto _ : State) {
        const int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
            State.SkipWithError("qpdf failed");
    }
    State.counters["bytes"] = static_cast<double>(FileSize(out));
    State.counters["growth"] = static_cast<double>(FileSize(out) - FileSize(form.Form));
}
BENCHMARK(QpdfGenerateAppearances)->Unit(benchmark::kMillisecond);

} // namespace

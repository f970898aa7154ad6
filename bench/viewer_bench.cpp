// The viewer control, offscreen:
// - open → first page painted in a 1084 × 542 viewer, beside open → RenderToStream → play of that
//   page at the same size (goal: median ratio ≤ 1.5), for four sample files, and the first paint of
//   a page of 62,520 glyphs;
// - a turn to a page that is in the disk cache (goal: under 50 ms);
// - a wheel notch over a document of 10,000 stub pages (goal: ≤ 2 ms; the page at a scroll position
//   is found by bisection);
// - the search panel's search of a 117-page file (load and search), beside `pdfdoc search` of the
//   same text and `pdftotext FILE -` (goal: ≤ 1.2 × pdfdoc search);
// - the shown search panel's search of the 1,000-page book for "neighbour" (21,852 hits; load and
//   search), beside `pdfdoc search` of the same (goal: ≤ 2 × pdfdoc search, and the message queue
//   turned throughout: the longest gap between two turns is reported);
// - Page Down through a 1,000-page book (goal: resident memory at the end at most 64 MiB above
//   that after page 10);
// - Page Down through 30 pages of photographs drawn small (goal: ≤ 0.5 s of processor time a page);
// - the form widgets of each page of a generated 100-page form with 2,000 text fields, built as a
//   surface builds them (goal: ≤ 20 ms a page), beside `qpdf --json --json-key=acroform` of the file;
// - a zoom step from 200 % to 400 % on a page of photographs, a real photo page, a text page and a
//   damaged page, beside `mutool draw -r 384` of the same page (goal: ≤ 1.5 × mutool's processor
//   time on the photo pages), and scrolling at 400 % by the arrow keys' 40 pixels;
// - a zoom step to 400 % and to 800 % with the middle of a page of photographs and of a 20000 × 20000
//   scan in view, and Page Down at 400 % and 800 % through the photographs, each beside mutool drawing
//   the part of the page the window shows at the same resolution (goal: ≤ 1.5 × mutool's processor
//   time, cpu_per_mutool), with the resident memory after the step and once 30 pages were shown
//   (goal: ≤ 150 MiB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "components/qvPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "viewer/qvPDFSearchPanel.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvWidgetManager.h"

using namespace qv;

namespace {

const char* const kFiles[] = {"sample-pdflatex-4-pages.pdf", "sample-crazyones-pdfa.pdf",
                              "sample-google-doc-document.pdf", "sample-multicolumn.pdf"};

std::string CorpusFile(const char* Name)
{
    return std::string(QV_CORPUS_DIR) + "/files/" + Name;
}

// The application lives in main(); benchmarks only check that it is there.
void EnsureApplication()
{
    Q_ASSERT(qApp);
}

// A document of Count letter pages with one small shape each.
std::string StubPages(int Count)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < Count; ++i) {
        kids += std::to_string(4 + i) + " 0 R ";
        objects.push_back("");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Count) + " >>";
    const std::string content = "0 0 1 rg 100 100 200 200 re f";
    objects.insert(objects.begin() + 2,
                   "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int i = 0; i < Count; ++i)
        objects[size_t(3 + i)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// Opens File in a new viewer and paints its first page once per round; the painted surface's width.
int PaintFirstPage(benchmark::State& State, const std::string& File)
{
    int width = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        TqvPDFViewer viewer;
        viewer.resize(1084, 542);
        viewer.Caching().SetEnabled(false);
        if (!doc.LoadFromFile(File)) {
            State.SkipWithError("cannot load the file");
            return 0;
        }
        viewer.SetPDFDocument(&doc);
        viewer.SetActive(true);
        TqvPageSurface* s = viewer.PageManager().GetSurface(1);
        if (!s) {
            State.SkipWithError("no surface");
            return 0;
        }
        QImage image(s->size(), QImage::Format_RGB32);
        s->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        width = s->width();
        viewer.SetPDFDocument(nullptr);
    }
    return width;
}

void OpenToFirstPaint(benchmark::State& State)
{
    EnsureApplication();
    PaintFirstPage(State, CorpusFile(kFiles[State.range(0)]));
    State.SetLabel(kFiles[State.range(0)]);
}

// Open → first page painted, as above, for the glyph-table fixture (62,520 glyphs on a page
// 3000 pt square, shown at fit width).
void OpenToFirstPaintGlyphTable(benchmark::State& State)
{
    EnsureApplication();
    State.counters["surface_px"] = double(PaintFirstPage(State, std::string(QV_DATA_DIR) + "/glyph-table-page.pdf"));
}

void OpenRenderPlay(benchmark::State& State)
{
    EnsureApplication();
    const std::string file = CorpusFile(kFiles[State.range(0)]);
    // The size the viewer gives the page at fit width.
    QSize size;
    {
        TqvPDFDocument doc;
        TqvPDFViewer viewer;
        viewer.resize(1084, 542);
        if (!doc.LoadFromFile(file)) {
            State.SkipWithError("cannot load the file");
            return;
        }
        viewer.SetPDFDocument(&doc);
        viewer.SetActive(true);
        size = viewer.PageManager().GetSurface(1)->size();
        viewer.SetPDFDocument(nullptr);
    }
    for (auto _ : State) {
        TqvPDFDocument doc;
        doc.LoadFromFile(file);
        TMemoryStream record;
        const TqvPageSize page = doc.GetPageSize(1, muPixels);
        doc.RenderToStream(&record, 1, page.Width, page.Height, 96, 96, 0, true, true);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PlayPageMetafile(&doc, &painter, &record, 0, 0, size.width(), size.height(), 0);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    State.SetLabel(kFiles[State.range(0)]);
}

void TurnToCachedPage(benchmark::State& State)
{
    EnsureApplication();
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(CorpusFile("sample-GeoTopo-komprimiert.pdf"))) {
        State.SkipWithError("cannot load the file");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 542);
    viewer.Caching().SetEnabled(true);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    const int pages[] = {1, 60};
    auto turn = [&](int Page) {
        viewer.GoToPage(Page, 0, 0);
        TqvPageSurface* s = viewer.PageManager().GetSurface(Page);
        QImage image(s->size(), QImage::Format_RGB32);
        s->render(&image);
        return s->RenderCount();
    };
    for (int p : pages)
        turn(p); // fills the cache
    int rendered = 0;
    int i = 0;
    for (auto _ : State)
        rendered += turn(pages[i++ % 2]);
    State.counters["rendered"] = rendered; // 0: every turn came from the cache
    viewer.SetPDFDocument(nullptr);
}

// Resident memory of this process in MiB.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Two passes through every page of a document (each page brought to the top and painted), with
// the resident memory after each: what the window keeps must not grow from pass to pass.
void ScrollTwice(benchmark::State& State, const std::string& File)
{
    EnsureApplication();
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(File)) {
        State.SkipWithError("cannot load the file");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 542);
    viewer.Caching().SetEnabled(true);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    double after[2] = {0, 0};
    for (auto _ : State)
        for (int pass = 0; pass < 2; ++pass) {
            for (int page = 1; page <= doc.GetPageCount(); ++page) {
                viewer.GoToPage(page, 0, 0);
                if (TqvPageSurface* s = viewer.PageManager().GetSurface(page)) {
                    QImage image(s->size(), QImage::Format_RGB32);
                    s->render(&image);
                }
            }
            after[pass] = ResidentMiB();
        }
    State.counters["pages"] = doc.GetPageCount();
    State.counters["rss_pass1_MiB"] = after[0];
    State.counters["rss_pass2_MiB"] = after[1];
    State.counters["growth_pct"] = after[0] > 0 ? 100.0 * (after[1] - after[0]) / after[0] : 0;
    viewer.SetPDFDocument(nullptr);
}

void ScrollTwiceGeoTopo(benchmark::State& State)
{
    ScrollTwice(State, CorpusFile("sample-GeoTopo-komprimiert.pdf"));
}

// A 100-page file made by qpdf from 25 copies of a 4-page file.
void ScrollTwice100Pages(benchmark::State& State)
{
    static QTemporaryDir dir;
    const QString out = dir.path() + "/hundred.pdf";
    if (!QFile::exists(out)) {
        QStringList args{"--empty", "--pages"};
        for (int i = 0; i < 25; ++i)
            args << QString::fromStdString(CorpusFile("sample-pdflatex-4-pages.pdf")) << "1-z";
        args << "--" << out;
        QProcess qpdf;
        qpdf.start("qpdf", args);
        if (!qpdf.waitForFinished(60000) || !QFile::exists(out)) {
            State.SkipWithError("qpdf could not make the file");
            return;
        }
    }
    ScrollTwice(State, out.toStdString());
}

void WheelNotch10000Pages(benchmark::State& State)
{
    EnsureApplication();
    const std::string pdf = StubPages(10000);
    TqvPDFDocument doc;
    TMemoryStream stream(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    if (!doc.LoadFromStream(stream)) {
        State.SkipWithError("cannot load the stub pages");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 542);
    // Only the layout is measured: pages are not painted offscreen without a paint request.
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    viewer.GoToPage(5000, 0, 0);
    int delta = -120;
    for (auto _ : State) {
        viewer.DoMouseWheel(Qt::NoModifier, delta, {});
        if (viewer.CurrentPageIndex() >= 9990 || viewer.CurrentPageIndex() <= 10)
            delta = -delta;
    }
    State.counters["page"] = viewer.CurrentPageIndex();
    viewer.SetPDFDocument(nullptr);
}

const char* const kSearchFile = "sample-GeoTopo-komprimiert.pdf";
const char* const kSearchText = "und";

void PanelSearch117Pages(benchmark::State& State)
{
    EnsureApplication();
    const std::string file = CorpusFile(kSearchFile);
    int hits = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        if (!doc.LoadFromFile(file, AnsiString())) {
            State.SkipWithError("the file did not load");
            return;
        }
        TqvPDFSearchPanel panel;
        panel.SetPDFDocument(&doc);
        panel.SetActive(true);
        panel.SearchDisplay()->edtSearch()->setText(kSearchText);
        panel.StartSearch();
        hits = panel.SearchResult()->count();
    }
    State.counters["hits"] = hits;
}

// Wall time of one run of Program with Args; the benchmark fails when it cannot run.
void RunProgram(benchmark::State& State, const QString& Program, const QStringList& Args)
{
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(Program, Args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            State.SkipWithError("the program did not run");
            return;
        }
        State.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

void PdfdocSearch117Pages(benchmark::State& State)
{
#ifdef QV_PDFDOC_BINARY
    RunProgram(State, QV_PDFDOC_BINARY, {"search", QString::fromStdString(CorpusFile(kSearchFile)), kSearchText});
#else
    State.SkipWithError("pdfdoc is not built");
#endif
}

void Pdftotext117Pages(benchmark::State& State)
{
    RunProgram(State, "pdftotext", {QString::fromStdString(CorpusFile(kSearchFile)), "-"});
}

// 100 letter pages with 20 text fields each, written once per run.
const QString& FormFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/form.pdf";
    if (QFile::exists(path))
        return path;
    const int pages = 100, perPage = 20;
    std::vector<std::string> objects = {"", ""};
    std::string kids, fields;
    int next = 3;
    for (int p = 0; p < pages; ++p) {
        const int page = next++;
        kids += std::to_string(page) + " 0 R ";
        std::string annots;
        std::vector<std::string> widgets;
        for (int f = 0; f < perPage; ++f) {
            const int obj = page + 1 + f;
            annots += std::to_string(obj) + " 0 R ";
            const int y = 740 - f * 35;
            widgets.push_back("<< /Type /Annot /Subtype /Widget /P " + std::to_string(page) + " 0 R /F 4 /FT /Tx /T (f" +
                              std::to_string(p) + "_" + std::to_string(f) + ") /V (value " + std::to_string(f) +
                              ") /DA (/Helv 10 Tf 0 g) /Rect [72 " + std::to_string(y) + " 300 " +
                              std::to_string(y + 20) + "] >>");
        }
        fields += annots;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
        for (std::string& w : widgets)
            objects.push_back(std::move(w));
        next += perPage;
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                 "] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf.data(), qint64(pdf.size()));
    return path;
}

// Each page shown in turn; the time of building and placing that page's widgets.
void FormWidgets100Pages(benchmark::State& State)
{
    EnsureApplication();
    registerViewerWidgets();
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(FormFile().toStdString(), AnsiString())) {
        State.SkipWithError("the form did not load");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 900);
    viewer.SetInteractiveForms(true);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    double worst = 0;
    int widgets = 0;
    for (auto _ : State) {
        for (int p = 1; p <= doc.GetPageCount(); ++p) {
            viewer.GoToPage(p, 0, 0);
            TqvPageSurface* s = viewer.PageManager().GetSurface(p);
            if (!s)
                continue;
            QElapsedTimer t;
            t.start();
            s->CreateWidgets();
            s->UpdatePageWidgets();
            worst = std::max(worst, t.nsecsElapsed() / 1e6);
            widgets += s->WidgetList().Count();
        }
    }
    State.counters["worst_page_ms"] = worst;
    State.counters["widgets"] = benchmark::Counter(widgets, benchmark::Counter::kAvgIterations);
    viewer.SetPDFDocument(nullptr);
}

void QpdfAcroform100Pages(benchmark::State& State)
{
    RunProgram(State, "qpdf", {"--json", "--json-key=acroform", FormFile()});
}

// The 1,000-page book of tests/data/make/long-text-book.py (one embedded TrueType shared by every
// page), written once per run; empty when it cannot be made.
QString LongBook()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/long-text-book.pdf";
    if (!QFile::exists(path)) {
        QProcess python;
        python.start("python3", {QString(QV_DATA_DIR) + "/make/long-text-book.py", "1000",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", path});
        if (!python.waitForFinished(120000) || python.exitCode() != 0)
            return {};
    }
    return path;
}

// Counts the turns of the message queue and the longest time between two: it posts itself an event,
// answers it and posts the next, so that each turn delivers one.
class TQueueTurns : public QObject {
public:
    void Start()
    {
        FSince.start();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    int Turns = 0;
    double LongestGapMs = 0;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() != QEvent::User)
            return QObject::event(Event);
        ++Turns;
        LongestGapMs = std::max(LongestGapMs, FSince.nsecsElapsed() / 1e6);
        FSince.start();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    QElapsedTimer FSince;
};

const char* const kBookWord = "neighbour";

void PanelSearchLongBook(benchmark::State& State)
{
    EnsureApplication();
    const QString file = LongBook();
    if (file.isEmpty()) {
        State.SkipWithError("the book could not be made");
        return;
    }
    int hits = 0, turns = 0;
    double gap = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        if (!doc.LoadFromFile(file.toStdString(), AnsiString())) {
            State.SkipWithError("the book did not load");
            return;
        }
        TqvPDFSearchPanel panel;
        panel.SetPDFDocument(&doc);
        panel.SetActive(true);
        panel.show();
        panel.SearchDisplay()->edtSearch()->setText(kBookWord);
        TQueueTurns queue;
        queue.Start();
        panel.StartSearch();
        hits = panel.SearchResult()->count();
        turns = queue.Turns;
        gap = std::max(gap, queue.LongestGapMs);
    }
    State.counters["hits"] = hits;
    State.counters["queue_turns"] = turns;
    State.counters["longest_gap_ms"] = gap;
}

void PdfdocSearchLongBook(benchmark::State& State)
{
#ifdef QV_PDFDOC_BINARY
    const QString file = LongBook();
    if (file.isEmpty()) {
        State.SkipWithError("the book could not be made");
        return;
    }
    RunProgram(State, QV_PDFDOC_BINARY, {"search", file, kBookWord});
#else
    State.SkipWithError("pdfdoc is not built");
#endif
}

// Reading through the book as a user does: Page Down (pressed and released on the viewer, as the
// keyboard gives it) from the first page to the last, the window painted after each, with the
// application's settings (no page cache, no background rendering). What the viewer and the
// document keep must not grow with the pages read: resident memory after the last page against
// that after page 10.
void PageDownLongBook(benchmark::State& State)
{
    EnsureApplication();
    const QString file = LongBook();
    TqvPDFDocument doc;
    if (file.isEmpty() || !doc.LoadFromFile(file.toStdString(), AnsiString())) {
        State.SkipWithError("the book could not be made or loaded");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 542);
    viewer.SetBackgroundRendering(false);
    viewer.Caching().SetEnabled(false);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    viewer.show();
    double atTen = 0, atEnd = 0, seconds = 0;
    int pages = 0;
    for (auto _ : State) {
        viewer.GoToPage(1, 0, 0);
        QElapsedTimer t;
        t.start();
        for (int page = 1; page <= doc.GetPageCount(); ++page) {
            if (page > 1) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(&viewer, &press);
                QCoreApplication::sendEvent(&viewer, &release);
            }
            benchmark::DoNotOptimize(viewer.grab().cacheKey());
            if (page == 10)
                atTen = ResidentMiB();
        }
        seconds += t.nsecsElapsed() / 1e9;
        atEnd = ResidentMiB();
        pages = viewer.CurrentPageIndex();
    }
    State.counters["last_page"] = pages;
    State.counters["ms_per_page"] = 1000 * seconds / double(State.iterations()) / std::max(1, doc.GetPageCount());
    State.counters["rss_page10_MiB"] = atTen;
    State.counters["rss_end_MiB"] = atEnd;
    State.counters["growth_MiB"] = atEnd - atTen;
    viewer.SetPDFDocument(nullptr);
}

QString ImageHeavyPages()
{
    static QTemporaryDir dir;
    static const QString path = dir.path() + "/image-heavy-pages-30.pdf";
    if (!QFile::exists(path)) {
        // The fixture scripts need PIL, which the system's interpreter has.
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        QProcess run;
        run.start(python, {QString(QV_DATA_DIR) + "/make/image-heavy-pages.py", "30", path});
        if (!run.waitForFinished(300000) || run.exitCode() != 0)
            return {};
    }
    return path;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Page Down through 30 pages of photographs drawn small (six 1600 × 1200 JPEG pictures and one
// Flate picture a page, make/image-heavy-pages.py 30), at fit width (arg 0) and fit page (arg 1),
// with the application's settings (no page cache, no background rendering): each page recorded
// and played by its surface. Processor time of the whole process per page (goal: ≤ 0.5 s).
void PageDownImageHeavy(benchmark::State& State)
{
    EnsureApplication();
    const QString file = ImageHeavyPages();
    TqvPDFDocument doc;
    if (file.isEmpty() || !doc.LoadFromFile(file.toStdString(), AnsiString())) {
        State.SkipWithError("the pages could not be made or loaded");
        return;
    }
    TqvPDFViewer viewer;
    viewer.resize(1084, 542);
    viewer.SetBackgroundRendering(false);
    viewer.Caching().SetEnabled(false);
    viewer.SetZoomType(State.range(0) == 0 ? sztFitWidth : sztFitPage);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    viewer.show();
    double cpu = 0, seconds = 0, peak = 0;
    for (auto _ : State) {
        viewer.GoToPage(1, 0, 0);
        const double cpuStart = ProcessCpuSeconds();
        QElapsedTimer t;
        t.start();
        for (int page = 1; page <= doc.GetPageCount(); ++page) {
            if (page > 1) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(&viewer, &press);
                QCoreApplication::sendEvent(&viewer, &release);
            }
            benchmark::DoNotOptimize(viewer.grab().cacheKey());
            peak = std::max(peak, ResidentMiB());
        }
        seconds += t.nsecsElapsed() / 1e9;
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    const double pages = double(State.iterations()) * std::max(1, doc.GetPageCount());
    State.counters["cpu_s_per_page"] = cpu / pages;
    State.counters["s_per_page"] = seconds / pages;
    State.counters["rss_peak_MiB"] = peak;
    State.SetLabel(State.range(0) == 0 ? "fit width" : "fit page");
    viewer.SetPDFDocument(nullptr);
}

// Viewer shows Doc as the application does (no page cache, no background rendering) at Zoom.
void ShowAsTheApplication(TqvPDFViewer& Viewer, TqvPDFDocument& Doc, double Zoom)
{
    Viewer.resize(1084, 542);
    Viewer.SetBackgroundRendering(false);
    Viewer.Caching().SetEnabled(false);
    Viewer.SetZoom(Zoom);
    Viewer.SetPDFDocument(&Doc);
    Viewer.SetActive(true);
    Viewer.show();
}

struct TZoomPage {
    const char* Label;
    std::string File;
    int Page;
};

std::vector<TZoomPage> ZoomPages()
{
    return {{"photographs (image-heavy-pages p2)", std::string(QV_DATA_DIR) + "/image-heavy-pages.pdf", 2},
            {"photo page (sample-cmyk-image)", CorpusFile("sample-cmyk-image.pdf"), 1},
            {"text page (sample-pdflatex-4-pages)", CorpusFile("sample-pdflatex-4-pages.pdf"), 1},
            {"damaged page (pdfjs-issue7014)", CorpusFile("pdfjs-issue7014.pdf"), 1}};
}

// Step (a zoom, a key) taken on Viewer and the window painted after it: the processor time of
// the whole process and the wall time are added to Cpu and Seconds.
template <typename TStep> void TimeStep(TqvPDFViewer& Viewer, TStep Step, double& Cpu, double& Seconds)
{
    const double cpuStart = ProcessCpuSeconds();
    QElapsedTimer t;
    t.start();
    Step();
    benchmark::DoNotOptimize(Viewer.grab().cacheKey());
    Seconds += t.nsecsElapsed() / 1e9;
    Cpu += ProcessCpuSeconds() - cpuStart;
}

// Run added to mutool's times; false, the benchmark stopped, when it failed.
bool AddMutoolRun(benchmark::State& State, const qvbench::TChildRun& Run, double& Cpu, double& Seconds)
{
    if (!Run.Ok) {
        State.SkipWithError("mutool failed");
        return false;
    }
    Cpu += Run.Cpu;
    Seconds += Run.Seconds;
    return true;
}

// Times per round of ours and of mutool beside it.
void CountBesideMutool(benchmark::State& State, double Cpu, double Seconds, double PeerCpu, double PeerSeconds)
{
    const double rounds = double(State.iterations());
    State.counters["cpu_s"] = Cpu / rounds;
    State.counters["s"] = Seconds / rounds;
    State.counters["mutool_cpu_s"] = PeerCpu / rounds;
    State.counters["mutool_s"] = PeerSeconds / rounds;
}

// One zoom step to 400 % as the application takes it (no page cache, no background rendering):
// the document is loaded afresh and its page shown at 200 % each round, then ZoomIn and the
// window painted are measured (processor time of the whole process). In the same round mutool
// draws that page at 384 dpi (400 % of 96 dpi) without writing it, as a child process (its user and
// system time). Also the bytes of the page images the surfaces keep after the step.
void ZoomStepTo400(benchmark::State& State)
{
    EnsureApplication();
    const TZoomPage page = ZoomPages()[size_t(State.range(0))];
    const std::string mutool = qvbench::Which("mutool");
    if (mutool.empty()) {
        State.SkipWithError("mutool is not installed");
        return;
    }
    double cpu = 0, seconds = 0, peerCpu = 0, peerSeconds = 0, imageBytes = 0, zoom = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        if (!doc.LoadFromFile(page.File, AnsiString())) {
            State.SkipWithError("the file did not load");
            return;
        }
        TqvPDFViewer viewer;
        ShowAsTheApplication(viewer, doc, 200);
        viewer.GoToPage(page.Page, 0, 0);
        benchmark::DoNotOptimize(viewer.grab().cacheKey());
        TimeStep(viewer, [&]() { viewer.ZoomIn(); }, cpu, seconds);
        zoom = viewer.Zoom();
        imageBytes = 0;
        for (TqvPageSurface* s : viewer.PageManager().VisiblePages().Items())
            imageBytes += double(s->Bitmap().sizeInBytes());
        if (!AddMutoolRun(State,
                          qvbench::RunChild({mutool, "draw", "-q", "-r", "384", page.File, std::to_string(page.Page)}),
                          peerCpu, peerSeconds))
            return;
        viewer.SetPDFDocument(nullptr);
    }
    State.counters["zoom"] = zoom;
    CountBesideMutool(State, cpu, seconds, peerCpu, peerSeconds);
    State.counters["cpu_per_mutool"] = peerCpu > 0 ? cpu / peerCpu : 0;
    State.counters["image_MiB"] = imageBytes / (1024.0 * 1024.0);
    State.SetLabel(page.Label);
}

// Scrolling at 400 % as the arrow keys scroll (40 pixels a press), the window painted after each
// press: processor time per press, for the photographs, the text page and the glyph table (a page
// of 62,520 glyphs), the page recorded and shown before the first press.
void ScrollAt400(benchmark::State& State)
{
    EnsureApplication();
    struct TCase {
        const char* Label;
        std::string File;
        int Page;
    };
    const TCase cases[] = {{"photographs (image-heavy-pages p2)", std::string(QV_DATA_DIR) + "/image-heavy-pages.pdf", 2},
                           {"text page (sample-pdflatex-4-pages)", CorpusFile("sample-pdflatex-4-pages.pdf"), 1},
                           {"glyph table", std::string(QV_DATA_DIR) + "/glyph-table-page.pdf", 1}};
    const TCase& c = cases[State.range(0)];
    TqvPDFDocument doc;
    if (!doc.LoadFromFile(c.File, AnsiString())) {
        State.SkipWithError("the file did not load");
        return;
    }
    TqvPDFViewer viewer;
    ShowAsTheApplication(viewer, doc, 400);
    constexpr int kPresses = 24;
    double cpu = 0;
    for (auto _ : State) {
        viewer.GoToPage(c.Page, 0, 0);
        viewer.ScrollDown(300);
        benchmark::DoNotOptimize(viewer.grab().cacheKey());
        const double start = ProcessCpuSeconds();
        for (int i = 0; i < kPresses; ++i) {
            viewer.ScrollDown(40);
            benchmark::DoNotOptimize(viewer.grab().cacheKey());
        }
        cpu += ProcessCpuSeconds() - start;
    }
    State.counters["cpu_ms_per_press"] = 1000 * cpu / double(State.iterations()) / kPresses;
    State.SetLabel(c.Label);
    viewer.SetPDFDocument(nullptr);
}


// The part of Page that the viewer shows, in the page's default user space (x0 y0 x1 y1), from
// the surface's place in the view; the page unturned, its media box from 0.
std::vector<double> ShownPageArea(TqvPDFViewer& Viewer, TqvPDFDocument& Doc, int Page)
{
    TqvPageSurface* s = Viewer.PageManager().GetSurface(Page);
    if (!s || !s->parentWidget() || s->width() <= 0)
        return {};
    const QRect shown = s->rect() & QRect(-s->pos(), s->parentWidget()->size());
    const TqvPageSize size = Doc.GetPageSize(Page, muPoints);
    const double k = size.Width / s->width();
    return {shown.left() * k, size.Height - (shown.bottom() + 1) * k, (shown.right() + 1) * k,
            size.Height - shown.top() * k};
}

// mutool drawing only Area of Page (a copy of the file with that crop box, written before) at Dpi,
// as a child process.
qvbench::TChildRun MutoolDrawsArea(const std::string& File, int Page, const std::vector<double>& Area, double Dpi)
{
    static QTemporaryDir dir;
    const std::string script = dir.path().toStdString() + "/crop.js", out = dir.path().toStdString() + "/area.pdf";
    if (!QFile::exists(QString::fromStdString(script))) {
        QFile f(QString::fromStdString(script));
        if (f.open(QIODevice::WriteOnly))
            f.write("var doc = new PDFDocument(scriptArgs[0]);\n"
                    "var page = doc.findPage(parseInt(scriptArgs[1]) - 1);\n"
                    "page.put('CropBox', [parseFloat(scriptArgs[2]), parseFloat(scriptArgs[3]),\n"
                    "                     parseFloat(scriptArgs[4]), parseFloat(scriptArgs[5])]);\n"
                    "doc.save(scriptArgs[6], '');\n");
    }
    const std::string mutool = qvbench::Which("mutool");
    if (mutool.empty() || Area.size() != 4)
        return {};
    if (!qvbench::RunChild({mutool, "run", script, File, std::to_string(Page), std::to_string(Area[0]),
                            std::to_string(Area[1]), std::to_string(Area[2]), std::to_string(Area[3]), out})
             .Ok)
        return {};
    return qvbench::RunChild({mutool, "draw", "-q", "-r", std::to_string(Dpi), out, std::to_string(Page)});
}

std::vector<TZoomPage> VisibleCases()
{
    return {{"photographs (image-heavy-pages p2)", std::string(QV_DATA_DIR) + "/image-heavy-pages.pdf", 2},
            {"20000 x 20000 scan (big-image-20000)", std::string(QV_DATA_DIR) + "/big-image-20000.pdf", 1}};
}

// The view's middle on the middle of Page.
void CentreOnPage(TqvPDFViewer& Viewer, int Page)
{
    TqvPageSurface* s = Viewer.PageManager().GetSurface(Page);
    if (!s || !s->parentWidget())
        return;
    const QSize view = s->parentWidget()->size();
    Viewer.SetVScrollPos(Viewer.VScrollPos() + s->y() + s->height() / 2 - view.height() / 2);
    Viewer.SetHScrollPos(Viewer.HScrollPos() + s->x() + s->width() / 2 - view.width() / 2);
}

// One zoom step to range(1) % from half of it, as the application takes it: the document loaded
// afresh and the middle of its page shown at the lower zoom each round, then ZoomIn and the window painted
// measured (processor time of the whole process and wall time). In the same round mutool draws
// the part of the page the window shows after the step at the same resolution (a copy of the file
// cropped to it), as a child process. Also the resident memory after the step.
void ZoomStepShownArea(benchmark::State& State)
{
    EnsureApplication();
    const TZoomPage c = VisibleCases()[size_t(State.range(0))];
    const double target = double(State.range(1));
    double cpu = 0, seconds = 0, peerCpu = 0, peerSeconds = 0, zoom = 0, rss = 0;
    for (auto _ : State) {
        TqvPDFDocument doc;
        if (!doc.LoadFromFile(c.File, AnsiString())) {
            State.SkipWithError("the file did not load");
            return;
        }
        TqvPDFViewer viewer;
        ShowAsTheApplication(viewer, doc, target / 2);
        viewer.GoToPage(c.Page, 0, 0);
        CentreOnPage(viewer, c.Page);
        benchmark::DoNotOptimize(viewer.grab().cacheKey());
        TimeStep(viewer, [&]() { viewer.ZoomIn(); }, cpu, seconds);
        zoom = viewer.Zoom();
        rss = std::max(rss, ResidentMiB());
        if (!AddMutoolRun(State, MutoolDrawsArea(c.File, c.Page, ShownPageArea(viewer, doc, c.Page), 96 * zoom / 100),
                          peerCpu, peerSeconds))
            return;
        viewer.SetPDFDocument(nullptr);
    }
    State.counters["zoom"] = zoom;
    CountBesideMutool(State, cpu, seconds, peerCpu, peerSeconds);
    State.counters["s_per_mutool"] = peerSeconds > 0 ? seconds / peerSeconds : 0;
    State.counters["cpu_per_mutool"] = peerCpu > 0 ? cpu / peerCpu : 0;
    State.counters["rss_MiB"] = rss;
    State.SetLabel(c.Label);
}

// Page Down at range(0) % through the 30 pages of photographs (make/image-heavy-pages.py 30), as the
// application takes it: each press turns to the next page's top, and the window is painted after it
// (processor and wall time per press); beside it, every fifth press, mutool draws the part of the
// page the window then shows at the same resolution. Resident memory once all 30 pages were shown.
void PageDownPhotographsZoomed(benchmark::State& State)
{
    EnsureApplication();
    const QString file = ImageHeavyPages();
    const double zoom = double(State.range(0));
    constexpr int kPresses = 29;
    TqvPDFDocument doc;
    if (file.isEmpty() || !doc.LoadFromFile(file.toStdString(), AnsiString())) {
        State.SkipWithError("the pages could not be made or loaded");
        return;
    }
    TqvPDFViewer viewer;
    ShowAsTheApplication(viewer, doc, zoom);
    double cpu = 0, seconds = 0, peerSeconds = 0, peerCpu = 0, rss = 0;
    int presses = 0, peerRuns = 0;
    for (auto _ : State) {
        viewer.GoToPage(1, 0, 0);
        benchmark::DoNotOptimize(viewer.grab().cacheKey());
        for (int i = 0; i < kPresses; ++i) {
            const int before = viewer.VScrollPos();
            TimeStep(
                viewer,
                [&]() {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                    QCoreApplication::sendEvent(&viewer, &press);
                    QCoreApplication::sendEvent(&viewer, &release);
                },
                cpu, seconds);
            ++presses;
            if (viewer.VScrollPos() == before) {
                State.SkipWithError("Page Down reached the end");
                return;
            }
            if (i % 5 == 0) {
                const int page = int(viewer.CurrentPageIndex());
                const qvbench::TChildRun peer =
                    MutoolDrawsArea(file.toStdString(), page, ShownPageArea(viewer, doc, page), 96 * zoom / 100);
                if (peer.Ok) {
                    peerSeconds += peer.Seconds;
                    peerCpu += peer.Cpu;
                    ++peerRuns;
                }
            }
        }
        rss = ResidentMiB();
    }
    State.counters["s_per_press"] = seconds / std::max(1, presses);
    State.counters["cpu_s_per_press"] = cpu / std::max(1, presses);
    State.counters["mutool_s"] = peerSeconds / std::max(1, peerRuns);
    State.counters["mutool_cpu_s"] = peerCpu / std::max(1, peerRuns);
    State.counters["s_per_mutool"] = peerSeconds > 0 ? (seconds / presses) / (peerSeconds / peerRuns) : 0;
    State.counters["cpu_per_mutool"] = peerCpu > 0 ? (cpu / presses) / (peerCpu / peerRuns) : 0;
    State.counters["rss_after_30_pages_MiB"] = rss;
    State.SetLabel("photographs (image-heavy-pages, 30 pages)");
    viewer.SetPDFDocument(nullptr);
}

} // namespace

BENCHMARK(PanelSearch117Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfdocSearch117Pages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Pdftotext117Pages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenToFirstPaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenRenderPlay)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenToFirstPaintGlyphTable)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TurnToCachedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(WheelNotch10000Pages)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollTwiceGeoTopo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollTwice100Pages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FormWidgets100Pages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfAcroform100Pages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownLongBook)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PanelSearchLongBook)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PdfdocSearchLongBook)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownImageHeavy)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ZoomStepTo400)->DenseRange(0, 3)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollAt400)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomStepShownArea)->ArgsProduct({{0, 1}, {400, 800}})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownPhotographsZoomed)->Arg(400)->Arg(800)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The page cache goes to a folder of this run.
    QTemporaryDir temp(QDir::tempPath() + "/qvbench-XXXXXX");
    qputenv("TEMP", QFile::encodeName(temp.path()));
    QApplication app(argc, argv);
    SetUnitFactors(96.0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TqvPDFCacheManager::FreeInstance();
    return 0;
}

// Links and attachments a PDF hands the viewer's page widgets. Input that starts with "%PDF" is
// a document: a viewer with interactive annotations shows it, and on each of its first four pages
// the link widgets are clicked and the attachments opened. Any other input is a name and an
// address: the checks see it directly, and a two-page document whose link and attachment carry
// it goes the same way. Whatever the document says:
//   - a cleaned attachment name stays a single name inside the attachment folder;
//   - a link leaves the viewer only for an openable http, https or mailto address;
//   - a followed link lands on a page the document has;
//   - an attachment is written only as a private file inside the attachment folder.
// The process's folders (TEMP, TMPDIR, HOME and the XDG ones) are moved into its private folder
// (tests/support/FuzzFolder.h) first; every prompt, browser and file opener goes to recording
// services.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "components/qvPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/qvApplication.h"
#include "tests/support/FuzzFolder.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/RecordingUiServices.h"
#include "viewer/qvAnnotWidget.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvWidgetManager.h"

using namespace qv;

namespace {

constexpr int kPagesVisited = 4;
constexpr int kWidgetsPerPage = 16;

// Made once: a viewer per input would leave a little behind at every run (its wheel filter
// and window-system events replace the last ones), and the leak check would then run after every
// input. The application and the viewer are never deleted (see EndSession).
struct TSession {
    std::string Root;
    TqvApplication* App = nullptr;
    TqvPDFViewer* Viewer = nullptr;
    qvtest::TRecordingUiServices* Ui = nullptr;
    QString Attachments;
};

TSession& Session()
{
    static TSession session;
    return session;
}

// Runs before the private folder goes. The application and the viewer stay: Qt's own statics,
// some made after them, go before them (after this handler), and their destructors would still
// use some.
void EndSession()
{
    TSession& s = Session();
    if (s.Viewer)
        s.Viewer->SetPDFDocument(nullptr);
    SetUiServices(nullptr);
    s.Ui = nullptr;
    TqvPDFCacheManager::FreeInstance();
}

bool StartSession(int* Argc, char*** Argv)
{
    TSession& s = Session();
    s.Root = qvtest::FuzzPrivateFolder("qv-viewerlinks-fuzz");
    if (s.Root.empty())
        return false;
    const char* kFolders[][2] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                 {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
                                 {"TEMP", "temp"},          {"TMPDIR", "tmp"}};
    for (const auto& f : kFolders) {
        const std::string path = s.Root + "/" + f[1];
        if (::mkdir(path.c_str(), 0700) != 0)
            return false;
        ::setenv(f[0], path.c_str(), 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM") || !*std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    s.App = new TqvApplication(*Argc, *Argv);
    std::atexit(EndSession);
    SetUnitFactors(96.0);
    registerViewerWidgets();
    auto ui = std::make_unique<qvtest::TRecordingUiServices>();
    s.Ui = ui.get();
    SetUiServices(std::move(ui));
    s.Attachments = AttachmentFolder();
    s.Viewer = new TqvPDFViewer;
    s.Viewer->SetInteractiveAnnots(true);
    s.Viewer->resize(700, 900);
    // Laid out as shown, but never painted: no window of the desktop's, and no region waiting to
    // be drawn grows at every run.
    s.Viewer->setAttribute(Qt::WA_DontShowOnScreen);
    s.Viewer->show();
    s.Viewer->setUpdatesEnabled(false);
    return !s.Attachments.isEmpty();
}

bool OpenableScheme(const QString& Url)
{
    const QString scheme = QUrl(Url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

void CheckName(const QString& Text)
{
    const QString clean = CleanAttachmentName(Text);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean.contains(QLatin1String("..")) ||
        clean.contains(QLatin1Char('/')) || clean.contains(QLatin1Char('\\')) || clean.startsWith(QLatin1Char('-')))
        std::abort();
    for (QChar c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            std::abort();
    const QString folder = QStringLiteral("/run/user/1/velquor-attachments");
    const QString joined = QDir::cleanPath(folder + QStringLiteral("/PDFAttachment_") + clean);
    if (!joined.startsWith(folder + QLatin1Char('/')) || joined.mid(folder.size() + 1).contains(QLatin1Char('/')))
        std::abort();
    if (IsOpenableUrl(Text) && !OpenableScheme(Text))
        std::abort();
}

// What the widgets asked of the desktop: only openable addresses, and only private files of
// the attachment folder.
void CheckCalls()
{
    TSession& s = Session();
    const QString prefix = s.Attachments + QStringLiteral("/PDFAttachment_");
    for (const std::string& call : s.Ui->Calls) {
        if (call.rfind("url:", 0) == 0) {
            const QString url = QString::fromStdString(call.substr(4));
            if (!IsOpenableUrl(url) || !OpenableScheme(url))
                std::abort();
        } else if (call.rfind("file:", 0) == 0) {
            const QString path = QString::fromStdString(call.substr(5));
            if (!path.startsWith(prefix) || path.mid(s.Attachments.size() + 1).contains(QLatin1Char('/')))
                std::abort();
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
                (st.st_mode & 07777) != 0600)
                std::abort();
        }
    }
    s.Ui->Calls.clear();
    s.Ui->Messages.clear();
}

// A left click at the widget's top left corner handed to the widget itself, as the application
// hands it on; an exception is shown as the application shows one. The two events are made once:
// the pointer keeps the last event made, which would otherwise be left behind at every run.
void Click(QWidget* W)
{
    static QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
    static QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier);
    QPointer<QWidget> alive(W);
    TqvApplication::RunShowingExceptions([&] { static_cast<QObject*>(W)->event(&press); });
    if (alive)
        TqvApplication::RunShowingExceptions([&] { static_cast<QObject*>(W)->event(&release); });
}

// The link and attachment widgets of a page, in list order; empty when the page has no surface.
std::vector<TqvPDFViewerWidget*> LinkWidgets(TqvPDFViewer& Viewer, int Page)
{
    std::vector<TqvPDFViewerWidget*> out;
    Viewer.GoToPage(Page, 0, 0);
    TqvPageSurface* surface = Viewer.PageManager().GetSurface(Page);
    if (!surface)
        return out;
    for (TqvPDFViewerWidget* w : surface->WidgetList().Items())
        if (dynamic_cast<TqvLinkAnnotWidget*>(w) || dynamic_cast<TqvAttachmentAnnotWidget*>(w))
            out.push_back(w);
    return out;
}

void VisitLinks(const uint8_t* Data, size_t Size)
{
    TqvPDFDocument doc;
    TMemoryStream stream(std::vector<uint8_t>(Data, Data + Size));
    int pages = 0;
    try {
        if (!doc.LoadFromStream(stream))
            return;
        pages = doc.GetPageCount();
    } catch (const std::exception&) {
        return; // a document that cannot be read: the program says why and shows nothing
    }
    if (pages <= 0)
        return;
    TqvPDFViewer& viewer = *Session().Viewer;
    // Whatever happens, the viewer lets go of the document before it goes, and the next one
    // starts on the first page as this one did.
    struct TDetach {
        TqvPDFViewer& V;
        ~TDetach()
        {
            try {
                V.GoToPage(1, 0, 0);
            } catch (const std::exception&) {
            }
            V.SetPDFDocument(nullptr);
        }
    } detach{viewer};
    viewer.SetStatus(QString());
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    for (int page = 1; page <= pages && page <= kPagesVisited; ++page) {
        // Following a link can move the window and delete the surface with its widgets: the
        // page's widgets are asked for again before each one.
        for (int i = 0; i < kWidgetsPerPage; ++i) {
            const std::vector<TqvPDFViewerWidget*> widgets = LinkWidgets(viewer, page);
            if (size_t(i) >= widgets.size())
                break;
            TqvPDFViewerWidget* w = widgets[size_t(i)];
            if (auto* link = dynamic_cast<TqvLinkAnnotWidget*>(w)) {
                if (link->rect().isEmpty())
                    link->FollowLink();
                else
                    Click(link);
            } else if (auto* attachment = dynamic_cast<TqvAttachmentAnnotWidget*>(w)) {
                attachment->OpenAttachment();
            }
            if (viewer.CurrentPageIndex() < 1 || viewer.CurrentPageIndex() > pages)
                std::abort();
            CheckCalls();
        }
    }
}

void ShowDocument(const uint8_t* Data, size_t Size)
{
    // A damaged document may make the viewer raise where the program shows the error and goes on.
    try {
        VisitLinks(Data, Size);
    } catch (const std::exception&) {
    }
    // Queued calls (the scroll bars' range changes) and deferred deletions are delivered now:
    // the event loop never runs here, and timers never fire.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString HexOf(const QByteArray& Bytes)
{
    return QStringLiteral("<") + QString::fromLatin1(Bytes.toHex()) + QStringLiteral(">");
}

// Two pages; the first carries a link to the address, a link to the second page and an attachment
// named by the text (as bytes and as text).
std::string DocumentAround(const QByteArray& Raw, const QString& Text)
{
    QByteArray utf16("\xFE\xFF", 2);
    for (QChar c : Text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 7 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 250 110 270] /A << /S /URI /URI " + HexOf(Raw).toStdString() +
            " >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 200 110 220] /Dest [4 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [10 150 30 170] /FS << /Type /Filespec /F " +
            HexOf(Raw).toStdString() + " /UF " + HexOf(utf16).toStdString() + " /EF << /F 8 0 R >> >> >>",
        "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream"};
    return qvtest::PdfOfObjects(objects);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    if (!StartSession(Argc, Argv)) {
        std::fprintf(stderr, "viewerlinks_fuzz: cannot set up the private folders\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size >= 4 && std::memcmp(Data, "%PDF", 4) == 0) {
        ShowDocument(Data, Size);
        return 0;
    }
    const QByteArray raw(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const QString text = QString::fromUtf8(raw);
    CheckName(text);
    const std::string pdf = DocumentAround(raw, text);
    ShowDocument(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
    return 0;
}

// The search panel against pdftotext's text and word boxes, offscreen.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "components/qvExPDFDoc.h"
#include "components/qvExProPDFDoc.h"
#include "components/qvPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "platform/qt/Rounding.h"
#include "viewer/qvPDFSearchPanel.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvViewerWidgets.h"

using namespace qv;

namespace {

std::string FourPages()
{
    return qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf");
}

// The four-page sample three times over, made by qpdf once per run.
std::string TwelvePages()
{
    // The lambda runs on the first call and its result stays for the rest of the process, so later
    // calls hand back the same path. HitCountsMatchPdftotext relies on this when it compares a
    // file name with TwelvePages().
    static const std::string path = [] {
        const std::string out = qvtest::MakeTempDir() + "/twelve.pdf";
        const std::string src = FourPages();
        // Page n of the sample returns as pages n, n + 4 and n + 8, so a word found on page 4 is
        // also on pages 8 and 12. The single quotes keep a path with blanks together in the shell.
        qvtest::RunCommand("qpdf --empty --pages '" + src + "' '" + src + "' '" + src + "' -- '" + out + "'");
        return out;
    }();
    return path;
}

// A book of 300 pages of running text in one embedded font, made once per run by its script.
std::string LongBook()
{
    static const std::string path = [] {
        const std::string out = qvtest::MakeTempDir() + "/long-text-book.pdf";
        // EXPECT and not ASSERT, because the fatal form returns void and would not compile in a
        // lambda that returns a string. If the script fails, the path still comes back, and the
        // caller's ASSERT on the page count has to end the test.
        EXPECT_EQ(qvtest::RunCommand("python3 '" + qvtest::DataFile("make/long-text-book.py") +
                                     "' 300 /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf '" + out + "'"),
                  0);
        return out;
    }();
    return path;
}

// Queues a key press and release for Receiver, as the keyboard delivers them: answered only when
// the message queue turns.
void PostKey(QWidget* Receiver, Qt::Key Key)
{
    // The queue takes ownership of a posted event and deletes it after delivery, so both events
    // must come from new and must not be touched afterwards.
    QCoreApplication::postEvent(Receiver, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier));
    QCoreApplication::postEvent(Receiver, new QKeyEvent(QEvent::KeyRelease, Key, Qt::NoModifier));
}

// Passes on the corpus failure with its own message and asks for the tools after that. Tests call
// it first under ASSERT_TRUE, since their expected counts come from pdftotext and the twelve pages
// from qpdf.
testing::AssertionResult HaveTools()
{
    if (testing::AssertionResult corpus = qvtest::RequireCorpus(); !corpus)
        return corpus;
    return qvtest::RequireTools({"pdftotext", "qpdf"});
}

// Occurrences of Word in pdftotext's text of pages First to Last (0: to the end); a whole word must
// be followed by a blank or the end of its line, as the panel's search asks.
int PdftotextCount(const std::string& File, const QString& Word, bool CaseSensitive, bool Whole, int First = 1,
                   int Last = 0)
{
    std::string text;
    std::string cmd = "pdftotext -f " + std::to_string(First);
    if (Last > 0)
        cmd += " -l " + std::to_string(Last);
    // The closing "-" sends the text to standard output, where RunCommand collects it. If the
    // command fails, this check is reported and the count goes on over whatever text arrived.
    EXPECT_EQ(qvtest::RunCommand(cmd + " '" + File + "' -", &text), 0);
    // The word is escaped so that its characters are taken literally. The lookahead consumes
    // nothing and looks at the end of the word alone: a whole "the" is counted in "lathe " but not
    // in "then" or "the,".
    QRegularExpression re(QRegularExpression::escape(Word) + (Whole ? "(?= |$)" : ""),
                          CaseSensitive ? QRegularExpression::NoPatternOption
                                        : QRegularExpression::CaseInsensitiveOption);
    int n = 0;
    // Splitting first makes $ stand for the end of each line without a multiline option. It also
    // means that a phrase broken over two lines is not counted.
    for (const QString& line : QString::fromStdString(text).split('\n')) {
        // Matches do not overlap: "aa" in "aaaa" counts twice, not three times.
        auto it = re.globalMatch(line);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
    }
    return n;
}

// Doc is declared before Panel, so the panel is destroyed first and the document it points to is
// still there. Keep this order when adding members.
struct TSearchFixture {
    TqvPDFDocument Doc;
    TqvPDFSearchPanel Panel;

    explicit TSearchFixture(const std::string& File)
    {
        // A constructor cannot use the ASSERT macros, since they return a value-less expression. A
        // document that fails to load is therefore reported here, and Search then finds its button
        // disabled.
        EXPECT_TRUE(Doc.LoadFromFile(File, AnsiString()));
        Panel.SetPDFDocument(&Doc);
        Panel.SetActive(true);
    }
    // Types Text, sets the options and presses Search; the number of hits listed.
    int Search(const QString& Text, bool CaseSensitive = false, bool Whole = false)
    {
        TqvSearchDisplay* d = Panel.SearchDisplay();
        d->chkCaseSearch()->setChecked(CaseSensitive);
        d->chkWholeSearch()->setChecked(Whole);
        d->edtSearch()->setText(Text);
        // -1 tells a search that could not be started from one that ran and found nothing, which
        // gives 0.
        if (!d->btnSearch()->isEnabled())
            return -1;
        // The whole search runs inside this click. The list is complete when it returns, and
        // handlers that tests connect to rowsInserted are called while this line is still
        // executing.
        QTest::mouseClick(d->btnSearch(), Qt::LeftButton);
        return Panel.SearchResult()->count();
    }
    // Reads the listed hits, not the search's own position: pages without a hit do not show, and
    // an empty list gives 0. Rows must carry a hit, because the pointer is dereferenced directly.
    int MaxPage() const
    {
        int page = 0;
        for (int i = 0; i < Panel.SearchResult()->count(); ++i)
            page = std::max(page, Panel.SearchResult()->Hit(i)->GetPageNum());
        return page;
    }
};

} // namespace

// The panel stays unshown for most of this test, so visibility is asked with isVisibleTo(&panel):
// whether the control would be seen if the panel were. isVisible() would be false for all of them
// here.
TEST(SearchPanel, PagesAndControlsAsBuilt)
{
    TqvPDFSearchPanel panel;
    EXPECT_EQ(panel.size(), QSize(262, 528));
    EXPECT_EQ(panel.minimumSize(), QSize(262, 160));
    EXPECT_EQ(panel.Version(), "5.0.0.779");
    EXPECT_FALSE(panel.Active());
    TqvSearchDisplay* d = panel.SearchDisplay();
    TqvSearchResultDisplay* r = panel.SearchResultDisplay();
    struct TCase {
        QWidget* Control;
        QString Text;
        QRect Geometry; // an empty size: only the position is fixed
    };
    const TCase cases[] = {
        {d->btnSearch(), "Search", QRect(8, 138, 60, 20)},
        {d->btnCancel(), "Cancel", QRect(98, 138, 60, 20)},
        {d->edtSearch(), "", QRect(8, 40, 240, 21)},
        {d->chkCaseSearch(), "Case-Sensitive", QRect(8, 86, 0, 0)},
        {d->chkWholeSearch(), "Whole words only", QRect(8, 112, 0, 0)},
        {d->lblSearch(), "What word or phrase would you like to search for?", QRect(8, 14, 0, 0)},
        {r->btnNewSearch(), "New Search", QRect(8, 100, 70, 20)},
        {r->lblSearchText(), "Finished searching for:", QRect(8, 8, 0, 0)},
        {r->lblSearchInstances(), "Total instances found:", QRect(8, 48, 0, 0)},
        {r->edtSearchText(), "", QRect(8, 28, 240, 21)},
        {r->edtSearchInstances(), "", QRect(8, 68, 61, 21)},
        {r->edtResult(), "Results:", QRect(8, 135, 240, 21)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Control->objectName().toStdString());
        QString text;
        // QWidget has no text(), so the control is cast to the classes that have one.
        // QAbstractButton covers the push buttons and the check boxes; a control of another class
        // would leave text empty and fail against a non-empty caption.
        if (auto* b = qobject_cast<QAbstractButton*>(c.Control))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.Control))
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c.Control))
            text = e->text();
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(c.Control->pos(), c.Geometry.topLeft());
        // QRect(8, 86, 0, 0) has an empty size, so that check box is compared by its corner (8,
        // 86) alone, while QRect(8, 138, 60, 20) is compared in full.
        if (!c.Geometry.size().isEmpty())
            EXPECT_EQ(c.Control->size(), c.Geometry.size());
    }
    EXPECT_TRUE(r->edtSearchText()->isReadOnly());
    EXPECT_TRUE(r->edtSearchText()->font().bold());
    EXPECT_TRUE(d->isVisibleTo(&panel));
    EXPECT_FALSE(r->isVisibleTo(&panel));
    // The list keeps 8 pixels free at the left and right and 3 below: 262 - 16 = 246 wide, and 165
    // + 360 = 525 of 528 high.
    EXPECT_EQ(panel.SearchResult()->geometry(), QRect(8, 165, 262 - 16, 528 - 168));
    // Qt holds back the resize event of a hidden widget until it is shown, so the panel must be
    // visible before resize() for the list to follow at once. At 400 by 600 the list becomes 384
    // by 432.
    panel.show();
    panel.resize(400, 600);
    EXPECT_EQ(panel.SearchResult()->geometry(), QRect(8, 165, 400 - 16, 600 - 168));
}

// One panel is taken through the states in turn: no document, an unloaded one, a loaded one, then
// one of another class. Later steps start from what earlier ones left, so their order matters.
TEST(SearchPanel, SearchButtonFollowsTextDocumentAndActive)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    TqvPDFSearchPanel panel;
    QPushButton* search = panel.SearchDisplay()->btnSearch();
    panel.SetActive(true);
    panel.SearchDisplay()->edtSearch()->setText("text");
    // The panel is active and the field has text, so the lack of a document is the one thing that
    // can keep the button disabled.
    EXPECT_FALSE(search->isEnabled()) << "no document";

    TqvPDFDocument doc;
    panel.SetPDFDocument(&doc);
    panel.SetActive(true);
    EXPECT_FALSE(search->isEnabled()) << "a document that is not loaded";
    // Without a loaded document the button only clears the list.
    panel.StartSearch();
    EXPECT_EQ(panel.SearchResult()->count(), 0);
    EXPECT_FALSE(panel.SearchResultDisplay()->isVisibleTo(&panel));

    ASSERT_TRUE(doc.LoadFromFile(FourPages(), AnsiString()));
    struct TCase {
        const char* Text;
        bool Active;
        bool Enabled;
    };
    // Blank text counts as none: " \t " disables the button, while "  text " still has something
    // to search for after trimming. The last case repeats the text of the first, so the difference
    // can come from Active alone.
    const TCase cases[] = {
        {"text", true, true}, {" \t ", true, false}, {"", true, false}, {"  text ", true, true}, {"text", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        panel.SetActive(c.Active);
        panel.SearchDisplay()->edtSearch()->setText(c.Text);
        EXPECT_EQ(search->isEnabled(), c.Enabled);
        if (c.Active) // an inactive panel leaves Cancel as it was
            EXPECT_EQ(panel.SearchDisplay()->btnCancel()->isEnabled(), c.Enabled);
        EXPECT_EQ(panel.SearchDisplay()->edtSearch()->isEnabled(), c.Active);
    }

    // A loaded document of a class without SearchAll cannot be searched.
    TqvExPDFDocument plain;
    ASSERT_TRUE(plain.LoadFromFile(FourPages(), AnsiString()));
    panel.SetPDFDocument(&plain);
    // The last case above left the panel inactive. Without this call the button would be disabled
    // for that reason, and the check below would say nothing about the document's class.
    panel.SetActive(true);
    panel.SearchDisplay()->edtSearch()->setText("text");
    EXPECT_FALSE(search->isEnabled());
    // A disabled button cannot be clicked, so the search is started directly to show that
    // StartSearch checks the document for itself.
    panel.StartSearch();
    EXPECT_EQ(panel.SearchResult()->count(), 0);
}

// The expected numbers are not written down but counted by pdftotext from the same file with the
// same options, so a changed sample needs no new figures.
TEST(SearchPanel, HitCountsMatchPdftotext)
{
    ASSERT_TRUE(HaveTools());
    struct TCase {
        QString Text;
        bool CaseSensitive, Whole;
        bool Twelve; // also on the twelve pages
    };
    // "Hello" and "hello" are both searched case-sensitively and so are counted separately.
    // "informa" is the beginning of a longer word and must be found as long as whole words are not
    // asked for.
    const TCase cases[] = {
        {"text", false, false, true},         {"Hello", true, false, false},  {"hello", true, false, false},
        {"INFORMATION", false, false, false}, {"Kjift", false, true, true},   {"informa", false, true, false},
        {"the", true, true, false},           {"nonsense like", false, false, false},
    };
    for (const std::string& file : {FourPages(), TwelvePages()}) {
        // One panel serves all the cases of a file, so leftovers of an earlier search would show
        // up as a wrong count in a later one.
        TSearchFixture f(file);
        for (const TCase& c : cases) {
            if (file == TwelvePages() && !c.Twelve)
                continue;
            SCOPED_TRACE(file + " " + c.Text.toStdString() + (c.CaseSensitive ? " case" : "") +
                         (c.Whole ? " whole" : ""));
            const int expected = PdftotextCount(file, c.Text, c.CaseSensitive, c.Whole);
            EXPECT_EQ(f.Search(c.Text, c.CaseSensitive, c.Whole), expected);
            EXPECT_EQ(f.Panel.SearchResultDisplay()->edtSearchInstances()->text(), QString::number(expected));
            EXPECT_TRUE(f.Panel.SearchResultDisplay()->isVisibleTo(&f.Panel));
            EXPECT_FALSE(f.Panel.SearchDisplay()->isVisibleTo(&f.Panel));
            // Each entry is the line that holds its hit.
            if (expected > 0)
                EXPECT_TRUE(f.Panel.SearchResult()->Text(0).contains(
                    c.Text, c.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive));
            // New Search undoes what the search did to the panel, the list as well as the switch
            // of displays, so the next case starts from the same state as the first.
            QTest::mouseClick(f.Panel.SearchResultDisplay()->btnNewSearch(), Qt::LeftButton);
            EXPECT_EQ(f.Panel.SearchResult()->count(), 0);
            EXPECT_TRUE(f.Panel.SearchDisplay()->isVisibleTo(&f.Panel));
        }
    }
}

// The panel finds text as the page shows it: words whose letters character spacing spreads (a
// scan's invisible text layer too), whole words where spacing is given back or sets cells, columns
// and dot leaders apart, a subscript tucked under its letter, a value drawn glyph by glyph over
// another, Hebrew as it is typed; a number made of both values' digits, cells glued together and
// Hebrew in the order its glyphs stand are nowhere.
TEST(SearchPanel, FindsTextAsThePageShowsIt)
{
    // Several files appear twice, once with text that must be found and once with a misreading
    // that must not. In value-overdrawn-per-glyph.pdf "150" has one hit, while "1050", which mixes
    // the digits of both values, has none.
    const struct {
        const char* File;
        QString Text;
        int Hits;
        bool Whole = false;
    } cases[] = {
        {"invisible-text-char-spacing.pdf", "letter", 14}, {"subscript-after-italic.pdf", "V3", 4},
        {"value-overdrawn-per-glyph.pdf", "150", 1},       {"value-overdrawn-per-glyph.pdf", "1050", 0},
        {"ocr-layer-under-ink-per-glyph.pdf", "Tbhe", 0},  {"tc-cells.pdf", "2,248", 6, true},
        {"tc-cells.pdf", "02,248", 0},                     {"tc-negative-compensated.pdf", "RANGERS", 1, true},
        {"tc-large-columns.pdf", "10", 1, true},           {"tc-wordspace-shift.pdf", "the", 1, true},
        {"dot-leader-char-spacing.pdf", "stores", 3, true}, {"rtl-hebrew-td.pdf", "שלום", 4, true},
        {"rtl-hebrew-td.pdf", "םולש", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Text.toStdString());
        const std::string file = qvtest::DataFile(c.File);
        ASSERT_TRUE(qvtest::RequireFile(file));
        TSearchFixture f(file);
        // Searched case-sensitively, so that a hit has exactly the letters given in the table.
        EXPECT_EQ(f.Search(c.Text, true, c.Whole), c.Hits);
        if (c.Hits > 0)
            EXPECT_TRUE(f.Panel.SearchResult()->Text(0).contains(c.Text));
    }
}

TEST(SearchPanel, SummaryShowsTheTrimmedText)
{
    ASSERT_TRUE(HaveTools());
    TSearchFixture f(FourPages());
    // pdftotext is asked for the bare "Hello". The counts can agree only if the panel drops the
    // blanks and the tab before it searches, not just when it fills in the summary.
    EXPECT_EQ(f.Search("  \tHello  "), PdftotextCount(FourPages(), "Hello", false, false));
    EXPECT_EQ(f.Panel.SearchResultDisplay()->edtSearchText()->text(), "Hello");
    QTest::mouseClick(f.Panel.SearchResultDisplay()->btnNewSearch(), Qt::LeftButton);
    // 0 and not -1: the search did run, and a search without hits still fills in its summary.
    EXPECT_EQ(f.Search("zzqx"), 0);
    EXPECT_EQ(f.Panel.SearchResultDisplay()->edtSearchInstances()->text(), "0");
}

TEST(SearchPanel, CancelStopsAfterTheNextPageAndAnEarlierCancelDoesNot)
{
    ASSERT_TRUE(HaveTools());
    const std::string file = TwelvePages();
    TSearchFixture f(file);
    const int all = PdftotextCount(file, "text", false, false);
    // With no occurrence at all, the comparisons below would hold without a search having done
    // anything.
    ASSERT_GT(all, 0);

    // Pressed while no search runs: the next search still walks every page.
    f.Panel.Cancel();
    EXPECT_EQ(f.Search("text"), all);
    // Page 12 repeats page 4, so a last hit on page 12 shows that the walk reached the end of the
    // document.
    EXPECT_EQ(f.MaxPage(), 12);
    f.Panel.ResetResults();

    // Pressed while page 3 is reported: page 4 is still listed, then the search ends.
    std::vector<std::string> events;
    // The two callbacks write into one vector, so the check at the end covers their order and
    // their number, and shows that a cancelled search reports its end too.
    f.Panel.OnSearchStart = [&](QObject*) { events.push_back("start"); };
    f.Panel.OnSearchEnd = [&](QObject*) { events.push_back("end"); };
    bool activeInside = false;
    // Connected after the first search, so it sees the rows of the second alone. It runs in the
    // middle of that search, each time a row is added.
    QObject::connect(f.Panel.SearchResult()->model(), &QAbstractItemModel::rowsInserted, &f.Panel,
                     [&](const QModelIndex&, int First, int) {
                         activeInside = f.Panel.SearchActive();
                         // The hit is read while the insertion is being announced, so it has to be
                         // attached to its row by then. If page 3 has several hits, this condition
                         // holds for each of their rows.
                         if (f.Panel.SearchResult()->Hit(First)->GetPageNum() == 3)
                             QTest::mouseClick(f.Panel.SearchDisplay()->btnCancel(), Qt::LeftButton);
                     });
    // The expected count covers pages 1 to 4, which pins the stop from both sides: ending with
    // page 3 would give too few hits, going on to page 5 too many.
    EXPECT_EQ(f.Search("text"), PdftotextCount(file, "text", false, false, 1, 4));
    EXPECT_EQ(f.MaxPage(), 4);
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(f.Panel.SearchActive());
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(f.Panel.SearchDisplay()->btnSearch()->isEnabled());
}

TEST(SearchPanel, HitClickTintsThePdftotextBox)
{
    ASSERT_TRUE(HaveTools());
    // The first "Kjift" of page 1 as pdftotext places it, in points.
    std::string xml;
    ASSERT_EQ(qvtest::RunCommand("pdftotext -bbox -f 1 -l 1 '" + FourPages() + "' -", &xml), 0);
    // The raw string needs the delimiter "re" because the pattern itself contains )" after each
    // number, which would end a plain raw string.
    const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Kjift</word>)re");
    const QRegularExpressionMatch m = word.match(QString::fromStdString(xml));
    ASSERT_TRUE(m.hasMatch());
    // Points are 1/72 inch and the viewer draws at 96 dpi at zoom 100, so 72 points become 96
    // pixels. The zoom set below has to stay 100 for this factor to hold.
    const double k = 96.0 / 72.0;
    // The conversion to int cuts the fraction off, so an edge can be off by a pixel; the tolerance
    // of 2 below leaves room for it. A QRect made of two points includes both, so right() is the
    // second point's x itself.
    const QRect box(QPoint(int(m.captured(1).toDouble() * k), int(m.captured(2).toDouble() * k)),
                    QPoint(int(m.captured(3).toDouble() * k), int(m.captured(4).toDouble() * k)));

    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(FourPages(), AnsiString()));
    TqvPDFViewer viewer;
    viewer.resize(1000, 800);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    viewer.SetZoom(100);
    viewer.show();
    TqvPDFSearchPanel panel;
    // The panel gets the viewer and not just the document; without a viewer a selected hit has
    // nowhere to be shown, as WithoutViewerAHitClickShowsNothing checks.
    panel.SetPDFViewer(&viewer);
    panel.SetActive(true);
    panel.SearchDisplay()->edtSearch()->setText("Kjift");
    QTest::keyClick(panel.SearchDisplay()->edtSearch(), Qt::Key_Return); // the default button
    ASSERT_GT(panel.SearchResult()->count(), 0);
    TqvHighlightWidget* h = viewer.PageManager().SearchHighlighter();
    // Searching alone marks nothing. The highlighter appears when a row becomes current, which is
    // the next step.
    EXPECT_FALSE(h->isVisible());

    panel.SearchResult()->setCurrentRow(0);
    EXPECT_EQ(viewer.SearchHighlightColor(), TqvPDFSearchPanel::kHitColor);
    ASSERT_TRUE(h->isVisible());
    // The highlighter's geometry is relative to its parent. It is compared with box as it is,
    // which works as long as page 1 starts at the parent's origin.
    QWidget* surface = h->parentWidget();
    ASSERT_NE(surface, nullptr);
    const QRect shown = h->geometry();
    EXPECT_NEAR(shown.left(), box.left(), 2);
    EXPECT_NEAR(shown.right(), box.right(), 2);
    const QRect common = shown & box;
    // Left and right must agree closely, but vertically an overlap of 60 percent is enough: for a
    // box 20 pixels high, 12 must be shared. Multiplying before dividing keeps the integer result
    // from becoming 0.
    EXPECT_GE(common.height(), box.height() * 6 / 10) << "shown " << shown.top() << ".." << shown.bottom();

    // The box's white is tinted with the hit colour (multiplied: white becomes the colour).
    const QImage image = surface->grab().toImage();
    int tinted = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison gives a bool that is added as 0 or 1. 153, 193 and 218 are the red,
            // green and blue expected where white was tinted, each allowed to be off by 6.
            tinted += std::abs(qRed(p) - 153) <= 6 && std::abs(qGreen(p) - 193) <= 6 && std::abs(qBlue(p) - 218) <= 6;
        }
    // A third is enough, since the letters themselves are not white and the two boxes may differ
    // in height. For a box of 30 by 15 pixels more than 150 must match.
    EXPECT_GT(tinted, box.width() * box.height() / 3);

    // The arrow keys walk the hits.
    panel.SearchResult()->setFocus();
    QTest::keyClick(panel.SearchResult(), Qt::Key_Down);
    EXPECT_EQ(panel.SearchResult()->currentRow(), 1);
    EXPECT_EQ(h->ActualBoundsRect(), panel.SearchResult()->Hit(1)->GetBoundingRect());

    // On a 120-dpi screen the 96-dpi hit becomes 120/96 as many page units.
    struct TRestoreDpi {
        // The unit factors are global and would carry over into later tests, so the destructor
        // sets them back to 96 however this scope is left.
        ~TRestoreDpi() { SetUnitFactors(96.0); }
    } restore;
    SetUnitFactors(120.0);
    // Row 1 is current at this point, so this is a real change and the highlighter is placed anew
    // with the new factors.
    panel.SearchResult()->setCurrentRow(0);
    const TRect r = panel.SearchResult()->Hit(0)->GetBoundingRect();
    // 120 / 96 = 1.25, so an edge at 100 moves to 125. The four edges are rounded one by one,
    // which can differ from rounding a width or height.
    const TRect scaled{Rnd(r.Left * 1.25), Rnd(r.Top * 1.25), Rnd(r.Right * 1.25), Rnd(r.Bottom * 1.25)};
    EXPECT_EQ(h->ActualBoundsRect(), scaled);
}

TEST(SearchPanel, WithoutViewerAHitClickShowsNothing)
{
    ASSERT_TRUE(HaveTools());
    TSearchFixture f(FourPages());
    TqvPDFViewer viewer; // shows the same document, but is not the panel's
    viewer.SetPDFDocument(&f.Doc);
    viewer.SetActive(true);
    ASSERT_GT(f.Search("Kjift"), 0);
    f.Panel.SearchResult()->setCurrentRow(0);
    // The viewer is never shown, so isVisible() would be false in any case; isVisibleTo(&viewer)
    // tells whether the highlighter was switched on.
    EXPECT_FALSE(viewer.PageManager().SearchHighlighter()->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.PageManager().ShowSearchRegion());
}

TEST(SearchPanel, ResultsGoWhenTheViewerShowsAnotherDocument)
{
    ASSERT_TRUE(HaveTools());
    TqvPDFDocument doc, other;
    ASSERT_TRUE(doc.LoadFromFile(FourPages(), AnsiString()));
    // The same file loaded into a second component: what must drop the results is the change of
    // component, not a difference in content.
    ASSERT_TRUE(other.LoadFromFile(FourPages(), AnsiString()));
    struct TCase {
        const char* Name;
        std::function<void(TqvPDFViewer&)> Change;
        bool Searchable; // what the viewer shows after the change
    };
    const TCase cases[] = {
        // Every open (and a failed one) goes through an inactive viewer.
        {"viewer made inactive", [](TqvPDFViewer& V) { V.SetActive(false); }, false},
        {"another component", [&other](TqvPDFViewer& V) { V.SetPDFDocument(&other); }, true},
        {"no component", [](TqvPDFViewer& V) { V.SetPDFDocument(nullptr); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvPDFViewer viewer;
        viewer.resize(800, 600);
        viewer.SetPDFDocument(&doc);
        viewer.SetActive(true);
        // Shown so that isVisible() on the highlighter means something before and after the
        // change.
        viewer.show();
        TqvPDFSearchPanel panel;
        panel.SetPDFViewer(&viewer);
        panel.SetActive(true);
        panel.show();
        panel.SearchDisplay()->edtSearch()->setText("Kjift");
        QTest::mouseClick(panel.SearchDisplay()->btnSearch(), Qt::LeftButton);
        // More than one hit is needed because row 1 is selected next.
        ASSERT_GT(panel.SearchResult()->count(), 1);
        panel.SearchResult()->setCurrentRow(1);
        TqvHighlightWidget* mark = viewer.PageManager().SearchHighlighter();
        ASSERT_TRUE(mark->isVisible());
        // Turning pages and zooming keep them.
        viewer.GoToPage(3, 0, 0);
        viewer.SetZoom(150);
        ASSERT_EQ(panel.SearchResult()->count(), PdftotextCount(FourPages(), "Kjift", false, false));

        c.Change(viewer);
        EXPECT_EQ(panel.SearchResult()->count(), 0);
        EXPECT_TRUE(panel.SearchResultDisplay()->isHidden());
        EXPECT_FALSE(panel.SearchDisplay()->isHidden());
        EXPECT_FALSE(mark->isVisible());
        EXPECT_FALSE(viewer.PageManager().ShowSearchRegion());
        // The field still holds "Kjift", so the button depends on the viewer alone: enabled when
        // it shows the other loaded document, disabled when it is inactive or has none.
        EXPECT_EQ(panel.SearchDisplay()->btnSearch()->isEnabled(), c.Searchable);
    }
}

TEST(SearchPanel, ADocumentChangeDuringTheSearchStopsItAndDropsItsHits)
{
    ASSERT_TRUE(HaveTools());
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(TwelvePages(), AnsiString()));
    TqvPDFViewer viewer;
    viewer.resize(800, 600);
    viewer.SetPDFDocument(&doc);
    viewer.SetActive(true);
    TqvPDFSearchPanel panel;
    panel.SetPDFViewer(&viewer);
    panel.SetActive(true);
    int reports = 0;
    QObject::connect(panel.SearchResult()->model(), &QAbstractItemModel::rowsInserted, &panel, [&] {
        // Acts on the first row alone. The viewer is made inactive from inside the running search,
        // so the panel clears its list while the search is still on the call stack.
        if (reports++ == 0)
            viewer.SetActive(false);
    });
    panel.SearchDisplay()->edtSearch()->setText("text");
    QTest::mouseClick(panel.SearchDisplay()->btnSearch(), Qt::LeftButton);
    EXPECT_FALSE(panel.SearchActive());
    // Shows that the handler did run. Otherwise the empty list below could just as well come from
    // a search that found nothing.
    EXPECT_GT(reports, 0);
    EXPECT_EQ(panel.SearchResult()->count(), 0);
    EXPECT_TRUE(panel.SearchResultDisplay()->isHidden());
    EXPECT_FALSE(panel.SearchDisplay()->isHidden());
}

TEST(SearchPanel, KeysAreAnsweredWhileALongSearchRuns)
{
    TSearchFixture f(LongBook());
    const int pages = f.Doc.GetPageCount();
    ASSERT_EQ(pages, 300);
    f.Panel.show();
    TqvSearchList* list = f.Panel.SearchResult();
    // Once page 3 is listed, Down keys one after the other, each queued when the one before has
    // been answered; after the fifth, Escape.
    const int downs = 5;
    std::vector<bool> whileSearching;
    std::vector<int> pageAnswered;
    bool started = false;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &f.Panel,
                     [&](const QModelIndex&, int First, int) {
                         // The flag lets one key start the chain. Without it, every later row
                         // would queue a further Down and the count of keys would be lost.
                         if (!started && list->Hit(First)->GetPageNum() >= 3) {
                             started = true;
                             PostKey(list, Qt::Key_Down);
                         }
                     });
    // A change of the current row is the answer to a key. Each answer is recorded and queues the
    // next key: the first four queue a Down, the fifth finds the size at 5 and queues Escape.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, &f.Panel, [&] {
        whileSearching.push_back(f.Panel.SearchActive());
        pageAnswered.push_back(f.MaxPage());
        PostKey(list, int(whileSearching.size()) < downs ? Qt::Key_Down : Qt::Key_Escape);
    });
    const int found = f.Search("neighbour");
    // Compares number and values at once: five keys answered, each while the search was active. A
    // search that never turned the message queue would leave the vector empty.
    EXPECT_EQ(whileSearching, std::vector<bool>(size_t(downs), true));
    // The list starts without a current row, so the first Down selects row 0 and the fifth row 4.
    EXPECT_EQ(list->currentRow(), downs - 1);
    ASSERT_FALSE(pageAnswered.empty());
    EXPECT_GE(pageAnswered.front(), 3);
    // Escape stopped the search at the page report after it was answered.
    EXPECT_FALSE(f.Panel.SearchActive());
    // Fewer than 300 pages listed shows that Escape took effect. The hits found up to then stay,
    // with their number in the summary, unlike after New Search.
    EXPECT_LT(f.MaxPage(), pages);
    EXPECT_GE(f.MaxPage(), pageAnswered.back());
    EXPECT_GT(found, 0);
    EXPECT_EQ(f.Panel.SearchResultDisplay()->edtSearchInstances()->text(), QString::number(found));
    EXPECT_TRUE(f.Panel.SearchResultDisplay()->isVisibleTo(&f.Panel));
}

TEST(SearchPanel, AListEmptiedDuringTheSearchTakesNoMoreOfItsHits)
{
    ASSERT_TRUE(HaveTools());
    TqvPDFDocument other;
    ASSERT_TRUE(other.LoadFromFile(FourPages(), AnsiString()));
    struct TCase {
        const char* Name;
        std::function<void(TqvPDFSearchPanel&)> Empty;
    };
    const TCase cases[] = {
        {"New Search", [](TqvPDFSearchPanel& P) { P.ResetResults(); }},
        {"another document", [&other](TqvPDFSearchPanel& P) { P.SetPDFDocument(&other); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSearchFixture f(TwelvePages());
        int inserts = 0;
        QObject::connect(f.Panel.SearchResult()->model(), &QAbstractItemModel::rowsInserted, &f.Panel, [&] {
            // The list is emptied while it is still announcing its first row, so the search
            // returns from AddHit to a list that no longer holds the hit it has just added.
            if (inserts++ == 0)
                c.Empty(f.Panel);
        });
        f.Search("text");
        // One insertion in all: the remaining hits are dropped, including those of the page being
        // reported. A list merely cleared at the end would also be empty but would have counted
        // more.
        EXPECT_EQ(inserts, 1);
        EXPECT_EQ(f.Panel.SearchResult()->count(), 0);
        EXPECT_FALSE(f.Panel.SearchActive());
        EXPECT_TRUE(f.Panel.SearchResultDisplay()->isHidden());
        EXPECT_FALSE(f.Panel.SearchDisplay()->isHidden());
        // The next search lists its own hits.
        const QString file = QString::fromStdString(f.Panel.SearchDocument() == &other ? FourPages() : TwelvePages());
        EXPECT_EQ(f.Search("text"), PdftotextCount(file.toStdString(), "text", false, false));
    }
}

TEST(SearchPanel, EveryRowIsAsWideAsTheWidestLine)
{
    TqvPDFSearchPanel panel;
    panel.show();
    TqvSearchList* list = panel.SearchResult();
    const QFontMetrics metrics(list->font());
    const std::u16string shortLine = u"a neighbour", longLine = std::u16string(u"a ") + std::u16string(300, u'W');
    // Whether the widest line can be scrolled into view whole, from every row's rectangle.
    const auto fits = [&](const std::u16string& Widest) {
        // Lays the items out now; the view otherwise puts this off, and the rectangles and scroll
        // range read below could be old ones.
        list->doItemsLayout();
        const int width = metrics.horizontalAdvance(QString::fromStdU16String(Widest));
        for (int row = 0; row < list->count(); ++row)
            if (list->visualRect(list->model()->index(row, 0)).width() < width)
                return false;
        // The scroll range plus the visible width is the full width that can be reached: with 240
        // visible and a maximum of 60, a line of 300 just fits.
        return list->horizontalScrollBar()->maximum() + list->viewport()->width() >= width;
    };
    list->AddHit(shortLine, nullptr);
    EXPECT_TRUE(fits(shortLine));
    // The widest line in the middle, then added after a layout.
    list->AddHit(longLine, nullptr);
    list->AddHit(shortLine, nullptr);
    EXPECT_TRUE(fits(longLine));
    // Clearing must forget the widest line as well. If its width were kept, the single short row
    // added next would still be laid out as wide as the long one.
    list->clear();
    list->AddHit(shortLine, nullptr);
    list->doItemsLayout();
    EXPECT_LT(list->visualRect(list->model()->index(0, 0)).width(), metrics.horizontalAdvance(
                                                                     QString::fromStdU16String(longLine)));
    EXPECT_EQ(list->Text(0), QString::fromStdU16String(shortLine));
    EXPECT_EQ(list->Hit(0), nullptr);
    // A row past the end gives an empty text.
    EXPECT_EQ(list->Text(1), QString());
}

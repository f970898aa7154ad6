/*
 * Builds the search pane's two pages and its hit list, and runs a document search in the GUI
 * thread. A search goes from StartSearch through RunSearch into the document's SearchAll, which
 * calls SearchPageFound back with hits; these are copied into the list model, and the event queue
 * is turned from time to time so that the pane keeps reacting. Slots can therefore run in the
 * middle of a search: FSearchActive blocks a second start, FCancelled asks for a stop, and
 * FListSerial against FSearchSerial tells a running search that its list was emptied. A chosen row
 * goes to the viewer, which marks the hit and scrolls to it. ViewerChanged drops results of a
 * document that is no longer shown.
 */
#include "viewer/qvPDFSearchPanel.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <climits>

#include "components/qvExProPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/qvApplication.h"
#include "viewer/qvPDFViewer.h"

namespace qv {

namespace {

// A page or child that takes its parent's (white) background.
void UseParentColor(QWidget* W)
{
    // Without a fill of its own the widget shows what its parent painted, here the white of the
    // panel's palette.
    W->setAutoFillBackground(false);
}

QFrame* PlainPage(QFrame* Page)
{
    Page->setFrameShape(QFrame::NoFrame);
    UseParentColor(Page);
    return Page;
}

// A borderless, read-only, bold edit that shows a result.
void ResultEdit(QLineEdit* E)
{
    E->setFrame(false);
    E->setReadOnly(true);
    // A result takes no focus, so Tab passes it by and typed keys do not land in it.
    E->setFocusPolicy(Qt::NoFocus);
    QFont f = E->font();
    f.setBold(true);
    E->setFont(f);
    QPalette p = E->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    E->setPalette(p);
}

// Blanks and control characters off both ends.
QString TrimBlanks(const QString& S)
{
    // The kept part runs from b up to but not including e: two blanks, "ab" and a tab give b = 2
    // and e = 4, so mid(2, 2) is "ab". A text of blanks alone brings b up to e and yields an empty
    // string.
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
}

// Every row as high as one line and as wide as the widest line: the list asks one row's size per
// layout (uniform sizes), and gets the widest row's.
class TqvWidestRowDelegate : public QStyledItemDelegate {
public:
    TqvWidestRowDelegate(TqvSearchHitModel* Hits, QObject* Parent) : QStyledItemDelegate(Parent), FHits(Hits) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    TqvSearchHitModel* FHits;
};

} // namespace

// ---- TqvSearchDisplay ----

TqvSearchDisplay::TqvSearchDisplay(QWidget* Parent) : QFrame(Parent)
{
    setObjectName("SearchDisplay");
    PlainPage(this);
    FbtnSearch = new QPushButton("Search", this);
    FbtnSearch->setObjectName("btnSearch");
    FbtnSearch->setGeometry(8, 138, 60, 20);
    FedtSearch = new QLineEdit(this);
    FedtSearch->setObjectName("edtSearch");
    FedtSearch->setGeometry(8, 40, 240, 21);
    FchkCaseSearch = new QCheckBox("Case-Sensitive", this);
    FchkCaseSearch->setObjectName("chkCaseSearch");
    FchkCaseSearch->move(8, 86);
    // The fixed width is a minimum: a style or font that needs more gets what its hint asks for,
    // so the caption is not cut.
    FchkCaseSearch->resize(std::max(105, FchkCaseSearch->sizeHint().width()), FchkCaseSearch->sizeHint().height());
    FchkWholeSearch = new QCheckBox("Whole words only", this);
    FchkWholeSearch->setObjectName("chkWholeSearch");
    FchkWholeSearch->move(8, 112);
    FchkWholeSearch->resize(std::max(121, FchkWholeSearch->sizeHint().width()),
                            FchkWholeSearch->sizeHint().height());
    FlblSearch = new QLabel("What word or phrase would you like to search for?", this);
    FlblSearch->setObjectName("lblSearch");
    FlblSearch->setGeometry(8, 14, 240, 13);
    FlblSearch->adjustSize();
    FbtnCancel = new QPushButton("Cancel", this);
    FbtnCancel->setObjectName("btnCancel");
    FbtnCancel->setGeometry(98, 138, 60, 20);
    for (QWidget* w : std::initializer_list<QWidget*>{FchkCaseSearch, FchkWholeSearch, FlblSearch})
        UseParentColor(w);
    // The tab order of the page: text, case, whole words, Search, Cancel.
    setTabOrder(FedtSearch, FchkCaseSearch);
    setTabOrder(FchkCaseSearch, FchkWholeSearch);
    setTabOrder(FchkWholeSearch, FbtnSearch);
    setTabOrder(FbtnSearch, FbtnCancel);
}

// ---- TqvSearchResultDisplay ----

TqvSearchResultDisplay::TqvSearchResultDisplay(QWidget* Parent) : QFrame(Parent)
{
    setObjectName("SearchResultDisplay");
    PlainPage(this);
    FNewSearch = new QPushButton("New Search", this);
    FNewSearch->setObjectName("btnNewSearch");
    FNewSearch->setGeometry(8, 100, 70, 20);
    FlblSearchText = new QLabel("Finished searching for:", this);
    FlblSearchText->setObjectName("lblSearchText");
    FlblSearchText->setGeometry(8, 8, 115, 13);
    FlblSearchText->adjustSize();
    FlblSearchInstances = new QLabel("Total instances found:", this);
    FlblSearchInstances->setObjectName("lblSearchInstances");
    FlblSearchInstances->setGeometry(8, 48, 110, 13);
    FlblSearchInstances->adjustSize();
    FedtSearchText = new QLineEdit(this);
    FedtSearchText->setObjectName("edtSearchText");
    FedtSearchText->setGeometry(8, 28, 240, 21);
    ResultEdit(FedtSearchText);
    FedtSearchInstances = new QLineEdit(this);
    FedtSearchInstances->setObjectName("edtSearchInstances");
    FedtSearchInstances->setGeometry(8, 68, 61, 21);
    ResultEdit(FedtSearchInstances);
    FedtResult = new QLabel("Results:", this);
    FedtResult->setObjectName("edtResult");
    FedtResult->setGeometry(8, 135, 240, 21);
    for (QWidget* w : std::initializer_list<QWidget*>{FlblSearchText, FlblSearchInstances, FedtResult})
        UseParentColor(w);
}

// ---- TqvSearchHitModel ----

// The rows of the hit list, each owning its hit.
class TqvSearchHitModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        // Rows hang under the root; a valid parent is itself a row and has no children.
        return Parent.isValid() ? 0 : int(FRows.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // Entry checks the row against the present rows, so an index kept over a Clear gives an
        // empty value instead of reading past the end.
        const TqvSearchEntry* e = Index.isValid() ? Entry(Index.row()) : nullptr;
        if (!e || Role != Qt::DisplayRole)
            return {};
        return e->Line;
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override
    {
        return Index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    // The pointer goes into the vector and is good until the next Append or Clear. It must not be
    // kept over a turn of the event queue.
    const TqvSearchEntry* Entry(int Row) const
    {
        return Row >= 0 && size_t(Row) < FRows.size() ? &FRows[size_t(Row)] : nullptr;
    }

    void Append(std::vector<TqvSearchEntry> Entries)
    {
        // Rows are counted in int; the list stops growing there.
        const size_t room = size_t(INT_MAX) - FRows.size();
        if (Entries.size() > room)
            Entries.resize(room);
        // A page report without entries has no rows to announce: first to first - 1 is no valid
        // range for beginInsertRows.
        if (Entries.empty())
            return;
        const int first = int(FRows.size());
        // The last row is inclusive: 3 entries behind 10 rows announce rows 10 to 12. The
        // announcement comes before the push, since attached views count on the old rows until
        // then.
        beginInsertRows(QModelIndex(), first, first + int(Entries.size()) - 1);
        for (TqvSearchEntry& e : Entries)
            FRows.push_back(std::move(e));
        endInsertRows();
    }

    void Clear()
    {
        // The measuring state goes with the rows. A kept FMeasured would skip the first lines of
        // the next search, and a kept FWidest could name a row that is gone.
        beginResetModel();
        FRows.clear();
        FMeasured = 0;
        FWidest = 0;
        FWidestWidth = -1;
        endResetModel();
    }

    // The row of the widest line in Font; each row is measured once (again only when the font
    // changes).
    int WidestRow(const QFont& Font)
    {
        if (Font != FMeasuredFont) {
            FMeasuredFont = Font;
            FMeasured = 0;
            FWidest = 0;
            FWidestWidth = -1;
        }
        const QFontMetrics metrics(Font);
        // Goes on where the last call stopped: with 100 rows measured and 5 appended, rows 100 to
        // 104 are visited. The cost of a search thus grows with its rows and not with the number
        // of layouts.
        for (; FMeasured < FRows.size(); ++FMeasured) {
            const QString& line = FRows[FMeasured].Line;
            // The hits of one line follow each other.
            if (FMeasured > 0 && line == FRows[FMeasured - 1].Line)
                continue;
            const int w = metrics.horizontalAdvance(line);
            // Starting from -1, even an empty first line becomes the widest; of equal widths the
            // earlier row stays.
            if (w > FWidestWidth) {
                FWidestWidth = w;
                FWidest = int(FMeasured);
            }
        }
        return FWidest;
    }

private:
    std::vector<TqvSearchEntry> FRows;
    QFont FMeasuredFont;
    size_t FMeasured = 0;
    int FWidest = 0;
    int FWidestWidth = -1;
};

namespace {

QSize TqvWidestRowDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    if (!Index.isValid() || FHits->rowCount() == 0)
        return QStyledItemDelegate::sizeHint(Option, Index);
    // Answers with the hint of another row than the one asked about: the view uses one size for
    // the whole list, so it has to be the largest.
    return QStyledItemDelegate::sizeHint(Option, FHits->index(FHits->WidestRow(Option.font)));
}

} // namespace

// ---- TqvSearchList ----

TqvSearchList::TqvSearchList(QWidget* Parent) : QListView(Parent), FHits(new TqvSearchHitModel(this))
{
    setObjectName("SearchResult");
    setModel(FHits);
    // Model and delegate are children of the list and are deleted with it; the delegate holds a
    // plain pointer to the model.
    setItemDelegate(new TqvWidestRowDelegate(FHits, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TqvSearchList::~TqvSearchList() = default;

void TqvSearchList::AddHits(std::vector<TqvSearchEntry> Entries)
{
    FHits->Append(std::move(Entries));
}

void TqvSearchList::AddHit(const WideString& Line, std::unique_ptr<TqvSearchElement> Hit)
{
    std::vector<TqvSearchEntry> one;
    // Filled by push_back because building the vector from an initializer list would copy the
    // entry, and its unique_ptr cannot be copied.
    one.push_back({QString::fromStdU16String(Line), std::move(Hit)});
    AddHits(std::move(one));
}

void TqvSearchList::clear()
{
    FHits->Clear();
}

int TqvSearchList::count() const
{
    return FHits->rowCount();
}

int TqvSearchList::currentRow() const
{
    // Without a current row the index is invalid and its row is -1.
    return currentIndex().row();
}

void TqvSearchList::setCurrentRow(int Row)
{
    selectionModel()->setCurrentIndex(FHits->index(Row), QItemSelectionModel::ClearAndSelect);
}

QString TqvSearchList::Text(int Row) const
{
    const TqvSearchEntry* e = FHits->Entry(Row);
    return e ? e->Line : QString();
}

TqvSearchElement* TqvSearchList::Hit(int Row) const
{
    const TqvSearchEntry* e = FHits->Entry(Row);
    // The row keeps the hit; the pointer is only lent and ends with the row.
    return e ? e->Hit.get() : nullptr;
}

// ---- TqvPDFSearchPanel ----

TqvPDFSearchPanel::TqvPDFSearchPanel(QWidget* Parent) : QFrame(Parent)
{
    setObjectName("PDFSearchPanel");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setMinimumSize(262, 160);
    resize(262, 528);

    FSearchDisplay = new TqvSearchDisplay(this);
    FSearchDisplay->setGeometry(0, 0, width(), 160);
    // A search that raises is shown here, never unwound through Qt's signal.
    connect(FSearchDisplay->btnSearch(), &QPushButton::clicked, this,
            [this] { TqvApplication::RunShowingExceptions([this] { StartSearch(); }); });
    connect(FSearchDisplay->btnCancel(), &QPushButton::clicked, this, [this] { Cancel(); });
    connect(FSearchDisplay->edtSearch(), &QLineEdit::textChanged, this, [this] { SearchTextChange(); });
    // Return in the text box stands for the page's default button.
    connect(FSearchDisplay->edtSearch(), &QLineEdit::returnPressed, this, [this] {
        if (FSearchDisplay->btnSearch()->isEnabled())
            TqvApplication::RunShowingExceptions([this] { StartSearch(); });
    });

    FSearchResultDisplay = new TqvSearchResultDisplay(this);
    FSearchResultDisplay->setGeometry(0, 0, width(), 160);
    connect(FSearchResultDisplay->btnNewSearch(), &QPushButton::clicked, this, [this] { ResetResults(); });

    FSearchResult = new TqvSearchList(this);
    FSearchResult->setGeometry(8, 165, width() - 16, height() - 8);
    // A new current row is a click on it, so the arrow keys walk the hits; a click on the current row
    // shows its hit again.
    connect(FSearchResult->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowSelectedHit(); });
    connect(FSearchResult, &QAbstractItemView::clicked, this, [this] { ShowSelectedHit(); });

    // Joins the pages' tab orders to the list: Cancel, then New Search, then the hits.
    setTabOrder(FSearchDisplay->btnCancel(), FSearchResultDisplay->btnNewSearch());
    setTabOrder(FSearchResultDisplay->btnNewSearch(), FSearchResult);

    FSearchResultDisplay->hide();
    FUserSearchFlag = false;
    PanelResize();
}

TqvPDFSearchPanel::~TqvPDFSearchPanel() = default;

QString TqvPDFSearchPanel::TrimmedText() const
{
    return TrimBlanks(FSearchDisplay->edtSearch()->text());
}

TqvExProPDFDocument* TqvPDFSearchPanel::Searchable() const
{
    // Only the component that offers SearchAll can search.
    return dynamic_cast<TqvExProPDFDocument*>(FSearchPanelDoc);
}

bool TqvPDFSearchPanel::ViewerReady() const
{
    return FPDFViewer && FPDFViewer->PDFDocument() && FPDFViewer->PDFDocument()->GetIsLoaded();
}

void TqvPDFSearchPanel::SetEditFocus()
{
    QLineEdit* e = FSearchDisplay->edtSearch();
    // isVisibleTo asks whether the edit would show if the window did, so the focus can be set
    // before the window is first shown.
    if (e->isEnabled() && e->isVisibleTo(window()) && FSearchDisplay->isVisibleTo(window()))
        e->setFocus(Qt::ShortcutFocusReason);
}

void TqvPDFSearchPanel::StartSearch()
{
    FUserSearchFlag = false;
    // The Search button is off for the whole search; nothing else may start a second one inside it.
    if (!FActive || FSearchActive)
        return;
    ClearHits();
    FSearchDisplay->btnSearch()->setEnabled(false);
    // The viewer's document is searched; the one set on the panel serves when there is no viewer.
    TqvCustomPDFDocument* doc = FPDFViewer ? FPDFViewer->PDFDocument() : FPDFDocument;
    if (doc && doc->GetIsLoaded() && dynamic_cast<TqvExProPDFDocument*>(doc)) {
        // This empties the list and raises FListSerial, so it has to come before FSearchSerial is
        // taken below. The other way round, the first page report would find the two unequal and
        // end the search.
        SetSearchDocument(doc);
        FSearchActive = true;
        FDropAfterSearch = false;
        // A Cancel pressed while no search ran is no request to stop this one.
        FCancelled = false;
        FSearchSerial = FListSerial;
        FSinceEvents.start();
        // Runs on return and on an exception alike, so FSearchActive cannot stay set after a
        // search that raised. OnSearchEnd sees it already false.
        struct TEnd {
            TqvPDFSearchPanel* Panel;
            ~TEnd()
            {
                Panel->FSearchActive = false;
                if (Panel->OnSearchEnd)
                    Panel->OnSearchEnd(Panel);
            }
        };
        {
            TEnd end{this};
            if (OnSearchStart)
                OnSearchStart(this);
            RunSearch();
        }
        // Three outcomes: the shown document changed, so the results go; the list was emptied
        // meanwhile, so the question page is up already; otherwise the summary page takes over,
        // also with 0 hits or after a cancel.
        if (FDropAfterSearch) {
            FDropAfterSearch = false;
            ResetResults();
        } else if (FSearchSerial != FListSerial) {
            // Emptied during the search, which is back on the question page.
        } else {
            FSearchDisplay->hide();
            FSearchResultDisplay->show();
            FSearchResult->setFocus(Qt::OtherFocusReason);
        }
    }
    FSearchDisplay->btnSearch()->setEnabled(true);
}

void TqvPDFSearchPanel::RunSearch()
{
    TqvExProPDFDocument* doc = Searchable();
    if (!doc)
        return;
    TqvSearchTypes options;
    const bool caseSensitive = FSearchDisplay->chkCaseSearch()->isChecked();
    const bool whole = FSearchDisplay->chkWholeSearch()->isChecked();
    if (caseSensitive && whole)
        options = TqvSearchTypes{stCaseSensitive, stWholeWord};
    else if (caseSensitive)
        options = TqvSearchTypes{stCaseSensitive};
    else if (whole)
        options = TqvSearchTypes{stWholeWord};
    // Read once before the search: the box can be edited while it runs, and the summary has to
    // name the text that was searched for.
    const QString text = TrimmedText();
    doc->SearchAll(
        text.toStdU16String(), options,
        [this](TqvObject* Sender, TqvStringList& List, int PageNum, bool& Continue) {
            SearchPageFound(Sender, List, PageNum, Continue);
        },
        1);
    if (FSearchSerial != FListSerial)
        return;
    FSearchResultDisplay->edtSearchInstances()->setText(QString::number(FSearchResult->count()));
    FSearchResultDisplay->edtSearchText()->setText(text);
}

void TqvPDFSearchPanel::SearchPageFound(TqvObject*, TqvStringList& List, int, bool& Continue)
{
    // The list was emptied since this search started (New Search, another document): what it
    // still finds belongs to no list.
    if (FSearchSerial != FListSerial) {
        Continue = false;
        return;
    }
    // A cancel takes effect at the next report: its hits are still added, and SearchAll is told to
    // stop. Clearing the flag uses the request up.
    Continue = !FCancelled;
    FCancelled = false;
    std::vector<TqvSearchEntry> entries;
    entries.reserve(size_t(List.GetCount()));
    for (int64_t i = 0; i < List.GetCount(); ++i) {
        const TqvSearchElement* hit = List.GetObject(i);
        // The report keeps its own hits and the row gets a copy, so the row outlives the report.
        // An entry without an object keeps its line with a null hit, which ShowSelectedHit passes
        // over.
        entries.push_back({QString::fromStdU16String(List.GetString(i)), hit ? hit->Copy() : nullptr});
    }
    FSearchResult->AddHits(std::move(entries));
    // Keys, Cancel and hit clicks are handled, and the list is laid out and painted, when the queue
    // turns: every few tens of milliseconds, not after every page, whose hits may be a handful.
    if (FSinceEvents.hasExpired(kEventIntervalMs)) {
        // Slots run inside this call, New Search and a change of document among them. Code after
        // it must not rely on the list being what it was.
        QCoreApplication::processEvents();
        // Restarted after the turn, so the time spent on events does not count towards the next 40
        // ms.
        FSinceEvents.start();
    }
}

void TqvPDFSearchPanel::ClearHits()
{
    // A running search compares this number with its own at the next report and ends there if they
    // differ.
    ++FListSerial;
    FSearchResult->clear();
}

void TqvPDFSearchPanel::keyPressEvent(QKeyEvent* Event)
{
    // Escape is taken while a search runs; at other times it goes on to the base class, so that a
    // window around the panel can still use it.
    if (Event->key() == Qt::Key_Escape && FSearchActive) {
        Cancel();
        Event->accept();
        return;
    }
    QFrame::keyPressEvent(Event);
}

void TqvPDFSearchPanel::ShowSelectedHit()
{
    const bool ready = ViewerReady();
    if (ready)
        FPDFViewer->Update();
    const int row = FSearchResult->currentRow();
    if (row < 0 || row >= FSearchResult->count())
        return;
    const TqvSearchElement* hit = FSearchResult->Hit(row);
    if (!hit || !ready)
        return;
    FPDFViewer->SetSearchHighlightColor(kHitColor);
    // Hits are 96-dpi pixels; the viewer's page units are 1/ScreenDPI inch.
    const double k = ScreenDPI() / 96.0;
    const TRect& r = hit->GetBoundingRect();
    // At a ScreenDPI of 120, k is 1.25 and a hit from 80 to 160 is marked from 100 to 200.
    const TRect region{Rnd(r.Left * k), Rnd(r.Top * k), Rnd(r.Right * k), Rnd(r.Bottom * k)};
    FPDFViewer->InternalHighlightRegion(region, hit->GetPageNum(), true);
}

void TqvPDFSearchPanel::ResetResults()
{
    FSearchResultDisplay->hide();
    FSearchDisplay->show();
    ClearHits();
    if (ViewerReady())
        FPDFViewer->Update();
}

void TqvPDFSearchPanel::SetSearchDocument(TqvCustomPDFDocument* Value)
{
    FSearchPanelDoc = Value;
    ResetResults();
}

void TqvPDFSearchPanel::UpdateButtons()
{
    // While the panel is inactive the buttons stay as SetActive left them, whatever text or
    // document arrives.
    if (!FActive)
        return;
    // Kept off while a search runs, whatever is typed meanwhile.
    const bool on =
        !FSearchActive && !TrimmedText().isEmpty() && Searchable() && FSearchPanelDoc->GetIsLoaded();
    FSearchDisplay->btnSearch()->setEnabled(on);
    FSearchDisplay->btnCancel()->setEnabled(on);
}

void TqvPDFSearchPanel::SearchTextChange()
{
    if (FSearchPanelDoc && FSearchPanelDoc->GetIsLoaded())
        UpdateButtons();
}

void TqvPDFSearchPanel::SetActive(bool Value)
{
    FActive = Value;
    FSearchDisplay->edtSearch()->setEnabled(Value);
    FSearchDisplay->chkCaseSearch()->setEnabled(Value);
    FSearchDisplay->chkWholeSearch()->setEnabled(Value);
    QPushButton* search = FSearchDisplay->btnSearch();
    if (!Value) {
        search->setEnabled(false);
    } else {
        if (!FSearchPanelDoc && FPDFViewer && FPDFViewer->PDFDocument())
            SetSearchDocument(FPDFViewer->PDFDocument());
        // Three cases: with nothing to search the button goes off; with text in the box it goes on
        // unless a search runs; without text the button is left alone and the box gets the focus.
        if (!FSearchPanelDoc || !Searchable() || !FSearchPanelDoc->GetIsLoaded())
            search->setEnabled(false);
        else if (!TrimmedText().isEmpty())
            search->setEnabled(!FSearchActive);
        else
            SetEditFocus();
    }
    if (search->isEnabled())
        FSearchDisplay->btnCancel()->setEnabled(true);
}

void TqvPDFSearchPanel::SetPDFDocument(TqvCustomPDFDocument* Value)
{
    FPDFDocument = Value;
    SetSearchDocument(Value);
    UpdateButtons();
}

TqvPDFViewer* TqvPDFSearchPanel::PDFViewer() const
{
    return FPDFViewer;
}

void TqvPDFSearchPanel::SetPDFViewer(TqvPDFViewer* Value)
{
    FPDFViewer = Value;
    // Taken before listening starts, so that the first notification is compared with what the
    // viewer shows now and is not mistaken for a change.
    FShownDocument = ShownDocument();
    // Setting the same viewer again must not add a second listener. The captured Value lets
    // ViewerChanged ignore a viewer that has been replaced since.
    if (Value && Value != FListenedViewer) {
        FListenedViewer = Value;
        Value->AddChangeListener(this, [this, Value] { ViewerChanged(Value); });
    }
    if (Value && Value->PDFDocument())
        SetSearchDocument(Value->PDFDocument());
    UpdateButtons();
}

TqvCustomPDFDocument* TqvPDFSearchPanel::ShownDocument() const
{
    return FPDFViewer && FPDFViewer->Active() ? FPDFViewer->PDFDocument() : nullptr;
}

void TqvPDFSearchPanel::ViewerChanged(TqvPDFViewer* Viewer)
{
    // Every open goes through an inactive viewer, so a new document (or a failed open, or a
    // close) is seen here even when the component stays the same.
    if (Viewer != FPDFViewer)
        return;
    TqvCustomPDFDocument* shown = ShownDocument();
    // Page and zoom changes notify too; they leave the shown document alone and end here.
    if (shown == FShownDocument)
        return;
    FShownDocument = shown;
    Viewer->ClearInternalHighlightRegions();
    // The search is still walking the old document, so nothing is emptied under it: it is asked to
    // stop, and StartSearch drops the results once SearchAll has returned.
    if (FSearchActive) {
        Cancel();
        FDropAfterSearch = true;
        return;
    }
    // The next search is the shown document's: none while the viewer shows nothing (an open
    // that fails leaves it so).
    FSearchPanelDoc = shown;
    if (FSearchResult->count() > 0 || !FSearchResultDisplay->isHidden())
        ResetResults();
    UpdateButtons();
}

void TqvPDFSearchPanel::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    PanelResize();
}

void TqvPDFSearchPanel::PanelResize()
{
    // Both pages sit at the top over the whole width; the list fills the rest.
    FSearchDisplay->setGeometry(0, 0, width(), 160);
    FSearchResultDisplay->setGeometry(0, 0, width(), 160);
    // At the initial height of 528 the list is 528 - 168 = 360 high and ends at 525, 3 pixels
    // above the bottom. A panel lower than 168 gives height 0 instead of a negative one.
    FSearchResult->setGeometry(8, 165, std::max(0, width() - 16), std::max(0, height() - 168));
}

} // namespace qv

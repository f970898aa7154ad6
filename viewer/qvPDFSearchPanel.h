// A search pane docked beside the viewer: a question page, a summary page and the list of hits. The
// search is synchronous in the GUI thread; each page's hits go into the list as one insertion, and
// the message queue is pumped at a bounded rate (not after every page), so that keys, Cancel and hit
// clicks get through without the list being laid out and painted once per page.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDTypes.h"
#include "platform/base/GraphicsTypes.h"
#include "viewer/qvScrollingPanel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TqvCustomPDFDocument;
class TqvExProPDFDocument;
class TqvObject;
class TqvPDFViewer;
class TqvSearchElement;
class TqvStringList;

// The question page: text box, options, Search and Cancel.
class TqvSearchDisplay : public QFrame {
public:
    explicit TqvSearchDisplay(QWidget* Parent);

    QLineEdit* edtSearch() const { return FedtSearch; }
    QPushButton* btnSearch() const { return FbtnSearch; }
    QPushButton* btnCancel() const { return FbtnCancel; }
    QCheckBox* chkCaseSearch() const { return FchkCaseSearch; }
    QCheckBox* chkWholeSearch() const { return FchkWholeSearch; }
    QLabel* lblSearch() const { return FlblSearch; }

private:
    QPushButton* FbtnSearch;
    QPushButton* FbtnCancel;
    QCheckBox* FchkWholeSearch;
    QCheckBox* FchkCaseSearch;
    QLineEdit* FedtSearch;
    QLabel* FlblSearch;
};

// The summary page: the text searched for, the number of hits and New Search.
class TqvSearchResultDisplay : public QFrame {
public:
    explicit TqvSearchResultDisplay(QWidget* Parent);

    QPushButton* btnNewSearch() const { return FNewSearch; }
    QLabel* lblSearchText() const { return FlblSearchText; }
    QLabel* lblSearchInstances() const { return FlblSearchInstances; }
    QLineEdit* edtSearchText() const { return FedtSearchText; }
    QLineEdit* edtSearchInstances() const { return FedtSearchInstances; }
    QLabel* edtResult() const { return FedtResult; }

private:
    QLabel* FedtResult;
    QLineEdit* FedtSearchInstances;
    QLineEdit* FedtSearchText;
    QPushButton* FNewSearch;
    QLabel* FlblSearchInstances;
    QLabel* FlblSearchText;
};

// One row of the hit list: the line's text, and the row's own copy of the hit.
struct TqvSearchEntry {
    QString Line;
    std::unique_ptr<TqvSearchElement> Hit;
};

class TqvSearchHitModel;

// One entry per hit. Rows all have the height of one line and the width of the widest line, each
// line measured once: the view lays the whole list out again after every insertion, and measuring
// tens of thousands of rows each time made a long search quadratic.
class TqvSearchList : public QListView {
public:
    explicit TqvSearchList(QWidget* Parent);
    ~TqvSearchList() override;

    // The entries go in as one insertion.
    void AddHits(std::vector<TqvSearchEntry> Entries);
    void AddHit(const WideString& Line, std::unique_ptr<TqvSearchElement> Hit);
    void clear();
    int count() const;
    int currentRow() const;
    void setCurrentRow(int Row);
    // Empty out of range.
    QString Text(int Row) const;
    // nullptr out of range or for an entry without hit.
    TqvSearchElement* Hit(int Row) const;

private:
    TqvSearchHitModel* FHits;
};

class TqvPDFSearchPanel : public QFrame {
public:
    static constexpr const char* kVersion = "5.0.0.779";
    // The hit's tint on the viewer: red 153, green 193, blue 218.
    static constexpr TColor kHitColor = (218u << 16) | (193u << 8) | 153u;

    explicit TqvPDFSearchPanel(QWidget* Parent = nullptr);
    ~TqvPDFSearchPanel() override;

    const QString& About() const { return FAbout; }
    void SetAbout(const QString& Value) { FAbout = Value; }
    QString Version() const { return QString::fromLatin1(kVersion); }
    void SetVersion(const QString&) {}
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TqvCustomPDFDocument* PDFDocument() const { return FPDFDocument; }
    void SetPDFDocument(TqvCustomPDFDocument* Value);
    // Defined beside the viewer's declaration: the pointer converts only to a complete class.
    TqvPDFViewer* PDFViewer() const;
    void SetPDFViewer(TqvPDFViewer* Value);
    bool SearchActive() const { return FSearchActive; }
    TqvCustomPDFDocument* SearchDocument() const { return FSearchPanelDoc; }

    TqvSearchDisplay* SearchDisplay() const { return FSearchDisplay; }
    TqvSearchResultDisplay* SearchResultDisplay() const { return FSearchResultDisplay; }
    TqvSearchList* SearchResult() const { return FSearchResult; }

    // The running search stops after the next page report.
    void Cancel() { FCancelled = true; }
    // Kept for callers; searching is the Search button's.
    void Search(const QString&, bool, bool) {}
    void SetEditFocus();
    // The Search button (also Return in the text box).
    void StartSearch();
    // The New Search button: back to the question page with an empty list.
    void ResetResults();

    TNotifyEvent OnSearchStart;
    TNotifyEvent OnSearchEnd;

    // During a search the message queue is turned after the first page report that comes this
    // long after its last turn.
    static constexpr int kEventIntervalMs = 40;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // Escape anywhere in the panel stops the running search.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void RunSearch();
    void SearchPageFound(TqvObject* Sender, TqvStringList& List, int PageNum, bool& Continue);
    void ShowSelectedHit();
    // Empties the list; a running search stops adding to it.
    void ClearHits();
    void SetSearchDocument(TqvCustomPDFDocument* Value);
    // The viewer's change listener: the results and the hit's mark belong to the document the
    // viewer showed when they were found, and go when it shows another one or none.
    void ViewerChanged(TqvPDFViewer* Viewer);
    TqvCustomPDFDocument* ShownDocument() const;
    void UpdateButtons();
    void SearchTextChange();
    void PanelResize();
    // The document a search would run on, when it can search; nullptr otherwise.
    TqvExProPDFDocument* Searchable() const;
    QString TrimmedText() const;
    bool ViewerReady() const;

    TqvCustomPDFDocument* FSearchPanelDoc = nullptr;
    QString FAbout;
    TqvCustomPDFDocument* FPDFDocument = nullptr;
    QPointer<TqvPDFViewer> FPDFViewer;
    // The viewer whose changes are followed, and the document it showed at the last change.
    QPointer<TqvPDFViewer> FListenedViewer;
    TqvCustomPDFDocument* FShownDocument = nullptr;
    // The shown document changed while a search ran: its results go once it has unwound.
    bool FDropAfterSearch = false;
    // Counts the emptyings of the list; a page report of a search whose list was emptied since it
    // started adds nothing and ends that search.
    uint64_t FListSerial = 0;
    uint64_t FSearchSerial = 0;
    // Time since the message queue was last turned during the running search.
    QElapsedTimer FSinceEvents;
    TqvSearchList* FSearchResult;
    TqvSearchDisplay* FSearchDisplay;
    TqvSearchResultDisplay* FSearchResultDisplay;
    bool FActive = false;
    bool FUserSearchFlag = false;
    bool FCancelled = false;
    bool FSearchActive = false;
};

} // namespace qv

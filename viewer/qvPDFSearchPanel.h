// A search pane docked beside the viewer: a question page, a summary page and the list of hits. The
// search is synchronous in the GUI thread; the message queue is pumped after every page so that
// Cancel and hit clicks get through.
#pragma once

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QString>

#include <memory>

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

// One entry per hit: the line's text, and the entry's own copy of the hit.
class TqvSearchList : public QListWidget {
public:
    explicit TqvSearchList(QWidget* Parent);

    void AddHit(const WideString& Line, std::unique_ptr<TqvSearchElement> Hit);
    // nullptr out of range or for an entry without hit.
    TqvSearchElement* Hit(int Row) const;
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

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void RunSearch();
    void SearchPageFound(TqvObject* Sender, TqvStringList& List, int PageNum, bool& Continue);
    void ShowSelectedHit();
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
    TqvSearchList* FSearchResult;
    TqvSearchDisplay* FSearchDisplay;
    TqvSearchResultDisplay* FSearchResultDisplay;
    bool FActive = false;
    bool FUserSearchFlag = false;
    bool FCancelled = false;
    bool FSearchActive = false;
};

} // namespace qv

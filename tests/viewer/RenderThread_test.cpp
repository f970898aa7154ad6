// The background rendering queue and the wheel hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>

#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/EventLoopSupport.h"
#include "support/TestSupport.h"
#include "components/qvPDFDoc.h"
#include "viewer/qvMouseWheelRectifier.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvRenderingThread.h"

using namespace qv;

namespace {

// A surface stand-in that records what it was handed.
class TFakeSurface : public TqvRenderTarget {
public:
    // The log belongs to the test and is shared by the surfaces made with it, so it records the
    // order of delivery across them. It has to outlive them.
    TFakeSurface(int PageNo, std::vector<int>* Delivered) : FPageNo(PageNo), FDelivered(Delivered) {}
    int GetRenderPageNo() const override { return FPageNo; }
    bool HasPageEMF() const override { return FEMF != nullptr; }
    // Takes over the stream and logs the page, so one entry stands for one delivery. From then on
    // HasPageEMF is true, unless the stream handed in was null.
    void SetPageEMF(std::unique_ptr<TMemoryStream> PageEMF) override
    {
        FEMF = std::move(PageEMF);
        FDelivered->push_back(FPageNo);
    }
    TMemoryStream* EMF() const { return FEMF.get(); }

private:
    int FPageNo;
    std::vector<int>* FDelivered;
    std::unique_ptr<TMemoryStream> FEMF;
};

// Gives out raw pointers only. The vector passed in keeps ownership and has to outlive the queue
// that works with them, which is why the tests declare their surfaces before the queue.
std::vector<TqvRenderTarget*> Window(const std::vector<std::unique_ptr<TFakeSurface>>& Surfaces)
{
    std::vector<TqvRenderTarget*> out;
    for (const auto& s : Surfaces)
        out.push_back(s.get());
    return out;
}

std::vector<std::unique_ptr<TFakeSurface>> MakeSurfaces(std::initializer_list<int> Pages, std::vector<int>* Log)
{
    std::vector<std::unique_ptr<TFakeSurface>> out;
    for (int p : Pages)
        out.push_back(std::make_unique<TFakeSurface>(p, Log));
    return out;
}

// A one-byte "page" holding its number.
std::unique_ptr<TMemoryStream> PageStream(int PageNo)
{
    // The stream is returned as the write leaves it, without going back to the start.
    auto s = std::make_unique<TMemoryStream>();
    const uint8_t b = static_cast<uint8_t>(PageNo);
    s->Write(&b, 1);
    return s;
}

// Calls the renderer makes, kept across threads.
struct TCallLog {
    std::mutex M;
    std::vector<int> Pages;
    std::vector<std::thread::id> Threads;
    // Runs on whichever thread renders, so both vectors are filled under the lock and entry n of
    // one belongs to entry n of the other.
    void Add(int PageNo)
    {
        const std::lock_guard lock(M);
        Pages.push_back(PageNo);
        Threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so the caller can compare it after the lock is gone even if the worker goes
    // on adding.
    std::vector<int> Get()
    {
        const std::lock_guard lock(M);
        return Pages;
    }
};

} // namespace

TEST(RenderThread, DeliversTheWindowInAscendingPageOrderFromTheWorker)
{
    std::vector<int> delivered;
    // Out of order on purpose: the delivery 1 to 5 below then has to come from the queue's choice
    // and not from the order of the window.
    auto surfaces = MakeSurfaces({4, 2, 5, 1, 3}, &delivered);
    TCallLog calls;
    TqvRenderingQueue queue([&calls](int PageNo) {
        calls.Add(PageNo);
        return PageStream(PageNo);
    });
    queue.UpdateVisiblePages(Window(surfaces));
    ASSERT_TRUE(qvtest::ServeUntil([&] { return delivered.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.Pop(), nullptr);
    for (const auto& s : surfaces) {
        ASSERT_NE(s->EMF(), nullptr);
        // PageStream does not rewind after writing its byte, so a position of 0 shows that the
        // stream is put back to the start before a surface gets it.
        EXPECT_EQ(s->EMF()->GetPosition(), 0);
        EXPECT_EQ(s->EMF()->Memory()[0], s->GetRenderPageNo());
    }
    for (std::thread::id id : calls.Threads)
        EXPECT_NE(id, std::this_thread::get_id()) << "the GUI thread rendered";
}

TEST(RenderThread, ScrollDuringARenderingDropsThatResultAndPicksAgain)
{
    struct TCase {
        const char* Name;
        std::initializer_list<int> After; // the window after the scroll
        std::vector<int> Calls;
        std::vector<int> Delivered;
    };
    // Page 1 is being rendered when the window changes, and that result is dropped in both cases.
    // A page that stays is therefore rendered again: with {1, 3} the calls are 1, 1, 3, but only 1
    // and 3 are delivered. Page 2 was still waiting and is not rendered at all.
    const TCase cases[] = {
        {"page 1 leaves the window", {10, 11}, {1, 10, 11}, {10, 11}},
        {"page 1 stays in the window", {1, 3}, {1, 1, 3}, {1, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int> delivered;
        auto before = MakeSurfaces({1, 2}, &delivered);
        auto others = MakeSurfaces(c.After, &delivered);
        // A page of both windows keeps its surface.
        std::vector<TqvRenderTarget*> after = Window(others);
        for (auto& t : after)
            if (t->GetRenderPageNo() == 1)
                t = before[0].get();
        std::promise<void> started, release;
        std::shared_future<void> released = release.get_future().share();
        TCallLog calls;
        // Lets only the first call signal and wait. A promise can be fulfilled once, so a second
        // set_value would throw inside the renderer.
        bool first = true;
        TqvRenderingQueue queue([&](int PageNo) {
            calls.Add(PageNo);
            if (first) {
                first = false;
                started.set_value();
                released.wait();
            }
            return PageStream(PageNo);
        });
        queue.UpdateVisiblePages(Window(before));
        // Makes sure the worker is inside page 1 before the window changes. Otherwise the new
        // window could arrive before a page was picked, and the first call for page 1 would be
        // missing from the log.
        started.get_future().wait();
        queue.UpdateVisiblePages(after); // the scroll, while page 1 renders
        release.set_value();
        ASSERT_TRUE(qvtest::ServeUntil([&] { return delivered.size() == c.Delivered.size(); }));
        EXPECT_EQ(calls.Get(), c.Calls);
        EXPECT_EQ(delivered, c.Delivered);
    }
}

TEST(RenderThread, StopsAfterThePageInHandWithoutHandingItOver)
{
    std::vector<int> delivered;
    auto surfaces = MakeSurfaces({1, 2, 3}, &delivered);
    TCallLog calls;
    // The renderer has to reach the queue that is being constructed with it, so it goes through
    // this pointer. It is set before UpdateVisiblePages gives the worker a page to render.
    TqvRenderingQueue* queue = nullptr;
    std::promise<void> rendered;
    auto owned = std::make_unique<TqvRenderingQueue>([&](int PageNo) {
        calls.Add(PageNo);
        // A stop request arrives while this page renders.
        queue->GetRenderingThread().RequestStop();
        rendered.set_value();
        return PageStream(PageNo);
    });
    queue = owned.get();
    queue->UpdateVisiblePages(Window(surfaces));
    // Without this wait the queue could be destroyed before the worker had picked page 1, and the
    // call log would be empty instead of holding that one page.
    rendered.get_future().wait();
    owned.reset(); // joins
    // Gives a delivery already posted to this thread the chance to run. An empty log then means
    // that nothing was handed over, not that it was still waiting in the event queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.Get(), std::vector<int>{1});
    EXPECT_TRUE(delivered.empty());
}

TEST(RenderThread, StopsWhileTheGuiHoldsTheDocumentLock)
{
    // The GUI thread may stop the worker from inside a document operation (a load re-activates the
    // viewer); the worker waiting for the lock must not keep the GUI waiting for ever.
    std::recursive_timed_mutex documentLock;
    std::vector<int> delivered;
    auto surfaces = MakeSurfaces({1}, &delivered);
    TCallLog calls;
    {
        // The queue is declared after this guard and so is destroyed before it, while this thread
        // still holds the lock. Its destructor has to end a worker that cannot get the mutex; if
        // the worker blocked on it without a limit, the test would hang at the closing brace.
        const std::lock_guard guiHolds(documentLock);
        TqvRenderingQueue queue(
            [&](int PageNo) {
                calls.Add(PageNo);
                return PageStream(PageNo);
            },
            &documentLock);
        queue.UpdateVisiblePages(Window(surfaces));
    }
    // The renderer runs only with the document lock held, so a worker that never got the lock has
    // not called it.
    EXPECT_TRUE(calls.Get().empty());
    EXPECT_TRUE(delivered.empty());
}

TEST(RenderThread, AFailedPageIsSkippedAndReported)
{
    std::vector<int> delivered;
    auto surfaces = MakeSurfaces({1, 2, 3}, &delivered);
    std::vector<std::pair<int, std::string>> failures;
    // Throws on the worker thread. The queue has to catch it there, since an exception leaving a
    // thread function ends the program, and passes its text on to OnPageFailed.
    TqvRenderingQueue queue([](int PageNo) -> std::unique_ptr<TMemoryStream> {
        if (PageNo == 2)
            throw std::runtime_error("Invalid page");
        return PageStream(PageNo);
    });
    queue.OnPageFailed = [&](int PageNo, const std::string& Message) { failures.emplace_back(PageNo, Message); };
    queue.UpdateVisiblePages(Window(surfaces));
    // Pages are taken in ascending order, so once page 3 has arrived the failure of page 2 is
    // expected to be in the list as well.
    ASSERT_TRUE(qvtest::ServeUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], (std::pair<int, std::string>{2, "Invalid page"}));
    EXPECT_FALSE(surfaces[1]->HasPageEMF());
    // Page 2 is still in the window without a picture, yet the queue offers nothing more: a failed
    // page is not picked again, which would otherwise repeat the failure endlessly.
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(RenderThread, DocumentPagesEqualGetMetaFile)
{
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-habibi-rotated.pdf")));
    std::vector<int> delivered;
    auto surfaces = MakeSurfaces({1, 2, 3, 4, 5}, &delivered); // page 5 does not exist
    std::vector<int> failed;
    TqvRenderingQueue queue(&doc);
    queue.OnPageFailed = [&](int PageNo, const std::string&) { failed.push_back(PageNo); };
    queue.UpdateVisiblePages(Window(surfaces));
    // Counts both outcomes, because the five pages end as four deliveries and one failure; waiting
    // for five deliveries would never finish.
    ASSERT_TRUE(qvtest::ServeUntil([&] { return delivered.size() + failed.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(failed, std::vector<int>{5});
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        // The worker's stream has to equal, byte for byte, what a direct call on this thread gives
        // with 72, 72, 0.
        const auto expected = doc.GetMetaFile(p, 72, 72, 0);
        TMemoryStream* got = surfaces[static_cast<size_t>(p - 1)]->EMF();
        ASSERT_GT(expected->GetSize(), 0);
        // The sizes have to agree before memcmp runs, because it reads that many bytes from both
        // streams.
        ASSERT_EQ(got->GetSize(), expected->GetSize());
        EXPECT_EQ(0, std::memcmp(got->Memory(), expected->Memory(), static_cast<size_t>(got->GetSize())));
    }
}

// ---- The wheel hook ----

namespace {

// Records the turns the hook offers it. Answer decides what becomes of them: true takes the turn,
// false declines it, and the event then goes on to the widget it was sent to.
class TWheelTargetWidget : public QWidget, public TqvWheelTarget {
public:
    bool Answer = true;
    std::vector<int> Deltas;
    std::vector<Qt::KeyboardModifiers> Shifts;
    bool DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint) override
    {
        Deltas.push_back(WheelDelta);
        Shifts.push_back(Shift);
        return Answer;
    }
};

class TWheelCountingEdit : public QLineEdit {
public:
    int Wheels = 0;

protected:
    void wheelEvent(QWheelEvent* Event) override
    {
        ++Wheels;
        // Accepting ends the event here; Qt would pass an ignored wheel event on to the parent
        // widget.
        Event->accept();
    }
};

} // namespace

TEST(WheelHook, TheControlUnderThePointerTakesTheTurn)
{
    struct TCase {
        const char* Name;
        bool OverTarget;
        bool TargetAnswer;
        int TargetCalls;
        int EditWheels;
    };
    // The last two numbers are how often the target is asked and how often the focused edit sees
    // the wheel. A target that declines counts in both, hence 1 and 1.
    const TCase cases[] = {
        {"over the viewer, focus in a text box", true, true, 1, 0},
        {"over the viewer, which declines", true, false, 1, 1},
        {"over a control without wheel handling", false, true, 0, 1},
    };
    // Installed once for the whole table; the hook is not tied to the widgets, which are built
    // anew for each case.
    InstallWheelHook();
    ASSERT_TRUE(WheelHookInstalled());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        // Adding the three widgets to the row makes them children of the window, so they are
        // deleted with it at the end of each pass.
        auto* target = new TWheelTargetWidget;
        target->setMinimumSize(200, 200);
        target->Answer = c.TargetAnswer;
        auto* plain = new QWidget;
        plain->setMinimumSize(200, 200);
        auto* edit = new TWheelCountingEdit;
        row->addWidget(target);
        row->addWidget(plain);
        row->addWidget(edit);
        window.show();
        ASSERT_TRUE(qvtest::ServeUntil([&] { return window.isVisible(); }));
        edit->setFocus();
        QWidget* under = c.OverTarget ? target : plain;
        const QPoint global = under->mapToGlobal(under->rect().center());
        QCursor::setPos(global);
        // The pointer and the event's global position have to name the same spot. On a platform
        // that does not move the cursor the cases would prove nothing, so the test stops here.
        ASSERT_EQ(QCursor::pos(), global);
        // Delivered where the focus is, as a system without the hook would.
        QWheelEvent wheel(edit->rect().center(), global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &wheel);
        EXPECT_EQ(static_cast<int>(target->Deltas.size()), c.TargetCalls);
        if (c.TargetCalls) {
            // One wheel notch is 120, and it reaches the target unscaled, together with the Ctrl
            // key held during the turn.
            EXPECT_EQ(target->Deltas[0], 120);
            EXPECT_EQ(target->Shifts[0], Qt::KeyboardModifiers(Qt::ControlModifier));
        }
        EXPECT_EQ(edit->Wheels, c.EditWheels);
    }
    RemoveWheelHook();
    EXPECT_FALSE(WheelHookInstalled());
}

TEST(RenderThread, ViewerWithBackgroundRenderingGetsEveryPageFromTheWorker)
{
    // Declared before the viewer, so the viewer, which is given its address, is destroyed first.
    TqvPDFDocument doc;
    TqvPDFViewer viewer;
    // Tall enough for more than one page to be visible, which the count check below insists on.
    viewer.resize(600, 1400);
    viewer.SetBackgroundRendering(true);
    viewer.Caching().SetEnabled(false);
    viewer.SetPDFDocument(&doc);
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-habibi-rotated.pdf")));
    viewer.SetActive(true);
    viewer.show();
    ASSERT_NE(viewer.PageManager().RenderingQueue(), nullptr);
    const TqvPageSurfList& window = viewer.PageManager().VisiblePages();
    ASSERT_GT(window.Count(), 1);
    ASSERT_TRUE(qvtest::ServeUntil([&] {
        for (TqvPageSurface* s : window.Items())
            if (!s->PageEMF())
                return false;
        return true;
    }));
    for (TqvPageSurface* s : window.Items()) {
        SCOPED_TRACE(s->ConnectedPage());
        // A count of 0 together with a picture that is present means the picture was handed in and
        // not made by the surface itself.
        EXPECT_EQ(s->RenderCount(), 0) << "the GUI thread rendered";
        EXPECT_GT(s->PageEMF()->GetSize(), 0);
    }
    EXPECT_EQ(viewer.Status(), QString::fromLatin1(TqvPDFViewer::kLoadedStatus));
    viewer.SetActive(false);
    // The queue exists only while the viewer is active; deactivating removes it at once.
    EXPECT_EQ(viewer.PageManager().RenderingQueue(), nullptr);
}

TEST(WheelHook, TurnOverAPageScrollsTheViewerWhileATextBoxHasTheFocus)
{
    TqvPDFDocument doc;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* viewer = new TqvPDFViewer;
    viewer->setMinimumSize(500, 500);
    auto* edit = new TWheelCountingEdit;
    row->addWidget(viewer);
    row->addWidget(edit);
    viewer->SetPDFDocument(&doc);
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-habibi-rotated.pdf")));
    viewer->SetActive(true);
    window.show();
    ASSERT_TRUE(WheelHookInstalled()); // every viewer installs it
    edit->setFocus();
    const TqvPageSurfList& pages = viewer->PageManager().VisiblePages();
    ASSERT_GT(pages.Count(), 0);
    TqvPageSurface* surface = pages.Item(0);
    const QPoint global = surface->mapToGlobal(surface->rect().center());
    QCursor::setPos(global);
    // The widget directly under the pointer is a page surface, yet it is the viewer around it
    // whose position has to change.
    ASSERT_EQ(QApplication::widgetAt(global), surface);
    const int before = viewer->VScrollPos();
    // Downwards, as the focused text box would get it.
    QWheelEvent wheel(edit->rect().center(), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(edit->Wheels, 0);
    // Waits instead of comparing at once, so a scroll that goes on after sendEvent has returned
    // counts too.
    EXPECT_TRUE(qvtest::ServeUntil([&] { return viewer->VScrollPos() > before; }));
    // Detaches the document while both objects are alive.
    viewer->SetPDFDocument(nullptr);
}

TEST(WheelHook, APopupOverTheViewerKeepsItsWheel)
{
    InstallWheelHook();
    TWheelTargetWidget target;
    target.resize(300, 300);
    target.show();
    // A window of its own whose parent is the target, as a context menu is.
    auto* popup = new TWheelCountingEdit;
    // The Tool flag makes the edit a top-level window although the target stays its parent. A hook
    // that climbed the parents beyond the window's edge would find the target and take the wheel
    // away from the popup.
    popup->setParent(&target, Qt::Tool);
    // The geometry of a top-level window is in screen coordinates, hence the mapping. The popup
    // lies inside the target's area, so both are under the pointer and the upper one has to win.
    popup->setGeometry(QRect(target.mapToGlobal(QPoint(50, 50)), QSize(150, 40)));
    popup->show();
    ASSERT_TRUE(qvtest::ServeUntil([&] { return popup->isVisible(); }));
    const QPoint global = popup->mapToGlobal(popup->rect().center());
    QCursor::setPos(global);
    ASSERT_EQ(QApplication::widgetAt(global), popup);
    QWheelEvent wheel(popup->rect().center(), global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(popup, &wheel);
    EXPECT_TRUE(target.Deltas.empty());
    EXPECT_EQ(popup->Wheels, 1);
}

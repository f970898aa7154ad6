/*
 * Renders the pages of the viewer's window one at a time on a worker thread and gives each result
 * to its surface on the GUI thread. UpdateVisiblePages stores the window and Pick sends one page
 * number, stamped with the window's generation, to the worker. Execute renders it and posts
 * HandOver, which delivers the stream and picks again until no page is left. FMutex guards only
 * the job and the stop flag; the window, the failed pages and FBusy belong to the GUI thread and
 * need no lock.
 */
#include "viewer/qvRenderingThread.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "components/qvExProPDFDoc.h"

namespace qv {

namespace {

// Pages in the background are drawn at 72 dpi, unturned, as printed. Their pictures keep their
// own pixels: the surface shows the page at a zoom this thread does not know.
constexpr int kBackgroundDPI = 72;
// How long the worker waits for the document's lock before it looks at the stop flag again.
constexpr auto kLockSlice = std::chrono::milliseconds(20);

// A document of another class is reported only when a page is rendered: the exception reaches
// OnPageFailed as that page's error. The raw pointer is kept, so the document has to outlive the
// worker.
TqvPageRenderer MetaFileRenderer(TqvCustomPDFDocument* PDFDocument)
{
    auto* doc = dynamic_cast<TqvExProPDFDocument*>(PDFDocument);
    return [doc](int PageNo) -> std::unique_ptr<TMemoryStream> {
        if (!doc)
            throw std::runtime_error("The document component cannot render pages");
        return doc->GetMetaFile(PageNo, kBackgroundDPI, kBackgroundDPI, 0, 0);
    };
}

} // namespace

// ---- TqvRenderingThread ----

TqvRenderingThread::TqvRenderingThread(TqvPageRenderer Renderer, std::recursive_timed_mutex* DocumentLock,
                                       TqvRenderingQueue* AQueue)
    : FRenderer(std::move(Renderer)), FDocumentLock(DocumentLock), FQueue(AQueue)
{
    // Started last, with the other members already built, because Execute uses the mutex and the
    // condition at once.
    FThread = std::thread([this] { Execute(); });
}

TqvRenderingThread::~TqvRenderingThread()
{
    Stop();
}

void TqvRenderingThread::Render(int PageNo, uint64_t Generation)
{
    {
        const std::lock_guard lock(FMutex);
        FJob = TJob{PageNo, Generation};
    }
    FWake.notify_one();
}

void TqvRenderingThread::RequestStop()
{
    {
        // Set under the mutex, so the change cannot fall between the worker's check of the flag
        // and its going to sleep, where the wake would be lost.
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_one();
}

void TqvRenderingThread::Stop()
{
    RequestStop();
    // A second Stop finds the thread joined and does nothing, so the queue's Stop may precede the
    // destructor's.
    if (FThread.joinable())
        FThread.join();
}

bool TqvRenderingThread::GetStop() const
{
    const std::lock_guard lock(FMutex);
    return FStop;
}

bool TqvRenderingThread::LockDocument()
{
    if (!FDocumentLock)
        return true;
    // A plain lock could hang here: a GUI thread that holds the document while it joins this
    // worker would never release it. On true the caller owns the lock, if there is one, and must
    // unlock it.
    while (!GetStop()) {
        if (FDocumentLock->try_lock_for(kLockSlice))
            return true;
    }
    return false;
}

void TqvRenderingThread::Execute()
{
    for (;;) {
        TJob job{};
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStop || FJob.has_value(); });
            if (FStop)
                return;
            job = *FJob;
            FJob.reset();
        }
        if (!LockDocument())
            return;
        // Shared only to travel through the queued call; the surface takes the stream out.
        auto result = std::make_shared<std::unique_ptr<TMemoryStream>>();
        // An empty text means success to HandOver, so each failure below has to leave some text,
        // even when the exception has none.
        std::string error;
        try {
            *result = FRenderer(job.PageNo);
            if (!*result)
                error = "Nothing was rendered";
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty())
                error = "Rendering failed";
        } catch (...) {
            error = "Rendering failed";
        }
        if (FDocumentLock)
            FDocumentLock->unlock();
        if (GetStop())
            return;
        // Queued: the worker never waits for the GUI thread. A queue destroyed meanwhile drops the
        // call together with the result.
        TqvRenderingQueue* queue = FQueue;
        QMetaObject::invokeMethod(
            queue, [queue, job, result, error] { queue->HandOver(job.Generation, job.PageNo, result, error); },
            Qt::QueuedConnection);
    }
}

// ---- TqvRenderingQueue ----

TqvRenderingQueue::TqvRenderingQueue(TqvCustomPDFDocument* PDFDocument)
    : TqvRenderingQueue(MetaFileRenderer(PDFDocument), PDFDocument ? &PDFDocument->GetLock() : nullptr)
{
}

TqvRenderingQueue::TqvRenderingQueue(TqvPageRenderer Renderer, std::recursive_timed_mutex* DocumentLock)
{
    FRenderingThread = std::make_unique<TqvRenderingThread>(std::move(Renderer), DocumentLock, this);
}

TqvRenderingQueue::~TqvRenderingQueue()
{
    Stop();
}

void TqvRenderingQueue::Stop()
{
    if (FRenderingThread)
        FRenderingThread->Stop();
}

void TqvRenderingQueue::UpdateVisiblePages(const std::vector<TqvRenderTarget*>& Surfaces)
{
    FVisiblePages.clear();
    for (TqvRenderTarget* s : Surfaces)
        if (s)
            FVisiblePages.push_back(s);
    // Descending, with Pop reading from the back: pages 4, 6, 5 are kept as 6, 5, 4 and page 4 is
    // picked first.
    std::stable_sort(FVisiblePages.begin(), FVisiblePages.end(), [](TqvRenderTarget* a, TqvRenderTarget* b) {
        return a->GetRenderPageNo() > b->GetRenderPageNo();
    });
    FFailedPages.clear();
    ++FGeneration;
    Pick();
}

TqvRenderTarget* TqvRenderingQueue::Pop() const
{
    for (auto it = FVisiblePages.rbegin(); it != FVisiblePages.rend(); ++it) {
        TqvRenderTarget* s = *it;
        if (!s->HasPageEMF() &&
            std::find(FFailedPages.begin(), FFailedPages.end(), s->GetRenderPageNo()) == FFailedPages.end())
            return s;
    }
    return nullptr;
}

void TqvRenderingQueue::Pick()
{
    if (FBusy || !FRenderingThread || FRenderingThread->GetStop())
        return;
    TqvRenderTarget* next = Pop();
    if (!next)
        return;
    FBusy = true;
    FRenderingThread->Render(next->GetRenderPageNo(), FGeneration);
}

void TqvRenderingQueue::HandOver(uint64_t Generation, int PageNo, std::shared_ptr<std::unique_ptr<TMemoryStream>> Result,
                                 const std::string& Error)
{
    // Cleared for an outdated result as well; otherwise the worker would count as busy for good
    // and no page of the new window would be picked.
    FBusy = false;
    if (Generation == FGeneration) {
        if (!Error.empty()) {
            FFailedPages.push_back(PageNo);
            if (OnPageFailed)
                OnPageFailed(PageNo, Error);
        } else {
            for (TqvRenderTarget* s : FVisiblePages) {
                if (s->GetRenderPageNo() == PageNo && !s->HasPageEMF()) {
                    (*Result)->SetPosition(0);
                    s->SetPageEMF(std::move(*Result));
                    if (OnPageRendered)
                        OnPageRendered(PageNo);
                    // The stream has been moved out, so there is nothing left for a second surface
                    // with the same page.
                    break;
                }
            }
        }
    }
    Pick();
}

} // namespace qv

// Background rendering of the pages in the viewer's window: the GUI thread picks the lowest page of
// the window that has no page image yet and hands it to one worker thread; the worker renders it at
// 72 dpi under the document's lock and posts the result back to the GUI thread. Every change of the
// window starts a new generation, and a result of an older generation is dropped (the page is
// picked again). The worker waits on a condition variable and never waits for the GUI thread, so
// stopping is: set the flag, wake it, join (at most the page in hand is finished first).
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/RtlStreams.h"

namespace qv {

class TqvCustomPDFDocument;

// A page surface as the rendering queue sees it (GUI thread only).
class TqvRenderTarget {
public:
    virtual ~TqvRenderTarget() = default;
    virtual int GetRenderPageNo() const = 0;
    // Whether the surface already has its page image.
    virtual bool HasPageEMF() const = 0;
    // Takes the rendered page (positioned at 0) and repaints.
    virtual void SetPageEMF(std::unique_ptr<TMemoryStream> PageEMF) = 0;
};

// Renders one page into a new stream positioned at 0; may throw.
using TqvPageRenderer = std::function<std::unique_ptr<TMemoryStream>(int PageNo)>;

class TqvRenderingQueue;

// The worker: renders the job it is given and posts the result to its queue.
class TqvRenderingThread {
public:
    // DocumentLock (may be null) is held around each rendering.
    TqvRenderingThread(TqvPageRenderer Renderer, std::recursive_timed_mutex* DocumentLock, TqvRenderingQueue* AQueue);
    // Stops and joins (see Stop).
    ~TqvRenderingThread();
    TqvRenderingThread(const TqvRenderingThread&) = delete;
    TqvRenderingThread& operator=(const TqvRenderingThread&) = delete;

    // Hands a page to the worker (the worker is idle: one job at a time).
    void Render(int PageNo, uint64_t Generation);
    // Asks the worker to end without waiting for it; a page in hand is finished but not handed over.
    void RequestStop();
    // RequestStop, then waits until the worker has left its loop.
    void Stop();
    bool GetStop() const;

private:
    struct TJob {
        int PageNo;
        uint64_t Generation;
    };
    void Execute();

    // Takes the document's lock unless a stop comes first (the GUI thread may hold the lock while
    // it stops the worker).
    bool LockDocument();

    TqvPageRenderer FRenderer;
    std::recursive_timed_mutex* FDocumentLock;
    TqvRenderingQueue* FQueue;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::optional<TJob> FJob;
    bool FStop = false;
    std::thread FThread;
};

// Lives in the GUI thread and is owned by the page manager while background rendering is on.
class TqvRenderingQueue : public QObject {
public:
    // Renders through the document's GetMetaFile at 72 dpi, holding the document's lock.
    explicit TqvRenderingQueue(TqvCustomPDFDocument* PDFDocument);
    // A queue with its own renderer (a stand-in document in tests); DocumentLock may be null.
    explicit TqvRenderingQueue(TqvPageRenderer Renderer, std::recursive_timed_mutex* DocumentLock = nullptr);
    // Stops the worker; results still on their way are dropped.
    ~TqvRenderingQueue() override;

    // The surfaces of the window changed (moved, made or freed): the queue takes a copy, a page in
    // flight will be dropped, and the next pick looks at the new window. Any order. Call it in the
    // same GUI event that frees a surface of the copy.
    void UpdateVisiblePages(const std::vector<TqvRenderTarget*>& Surfaces);
    // The surface with the lowest page number in the window that has no page image; nullptr when all
    // have one.
    TqvRenderTarget* Pop() const;
    // Gives the worker the next page when it is idle (also after a surface of the window lost its
    // image).
    void Pick();
    // Stops the worker (as the destructor does).
    void Stop();

    // A page whose rendering failed: it stays white and is not picked again in this window.
    std::function<void(int PageNo, const std::string& Message)> OnPageFailed;
    // A page handed to its surface.
    std::function<void(int PageNo)> OnPageRendered;

    TqvRenderingThread& GetRenderingThread() { return *FRenderingThread; }

private:
    friend class TqvRenderingThread;
    // Called in the GUI thread with what the worker made of a job.
    void HandOver(uint64_t Generation, int PageNo, std::shared_ptr<std::unique_ptr<TMemoryStream>> Result, const std::string& Error);
    // The copy of the window, in reverse page order (the lowest page last).
    std::vector<TqvRenderTarget*> FVisiblePages;
    // Pages of this window that failed.
    std::vector<int> FFailedPages;
    uint64_t FGeneration = 0;
    bool FBusy = false;
    std::unique_ptr<TqvRenderingThread> FRenderingThread;
};

} // namespace qv

/*
 * A worker's call is wrapped in a Request and queued, and the worker sleeps until drain() has run
 * it; an exception is kept in the Request and rethrown in the worker. g_mutex guards the queue,
 * the closed flag and the done flags, but is released while a function runs.
 */
#include "GuiThread.h"

#include "VnDesktopErrorCode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <deque>

namespace vorn {

namespace {

struct Request {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
};

std::mutex g_mutex;
std::condition_variable g_doneCv;
std::deque<std::shared_ptr<Request>> g_queue;
bool g_closed = false;

} // namespace

bool GuiThread::isGuiThread() {
    auto* app = QCoreApplication::instance();
    // Without an application object the caller counts as the GUI thread, so run() calls directly
    // instead of waiting for an event loop.
    return !app || QThread::currentThread() == app->thread();
}

void GuiThread::post(const std::function<void()>& fn) {
    auto req = std::make_shared<Request>();
    req->fn = fn;
    {
        std::lock_guard lock(g_mutex);
        if (g_closed)
            throw errors::VornError(errors::VnDesktopErrorCode::VN_080_010_0999(),
                                    errors::Info{{"exception", "the application is shutting down"}});
        g_queue.push_back(req);
    }
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { GuiThread::drain(); }, Qt::QueuedConnection);
    std::unique_lock lock(g_mutex);
    g_doneCv.wait(lock, [&] { return req->done; });
    if (req->error)
        std::rethrow_exception(req->error);
}

void GuiThread::drain() {
    for (;;) {
        std::shared_ptr<Request> req;
        {
            std::lock_guard lock(g_mutex);
            if (g_queue.empty())
                return;
            req = g_queue.front();
            g_queue.pop_front();
        }
        try {
            req->fn();
        } catch (...) {
            req->error = std::current_exception();
        }
        {
            std::lock_guard lock(g_mutex);
            // Set under the lock after error is written, so a waiter that sees done also sees the
            // error.
            req->done = true;
        }
        g_doneCv.notify_all();
    }
}

bool GuiThread::waitForPool(QThreadPool* pool, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        drain();
        // The short wait alternates with drain(), because a pool task blocked in post() cannot
        // finish until its request is served.
        if (pool->waitForDone(5)) {
            drain();
            return true;
        }
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs)
            return false;
    }
}

void GuiThread::close() {
    {
        std::lock_guard lock(g_mutex);
        // post() checks this flag under the same lock as it queues, so a request is either refused
        // or already queued for the drain below.
        g_closed = true;
    }
    // Whatever is still queued is served, so that no waiting task is left hanging.
    drain();
}

void GuiThread::reopen() {
    std::lock_guard lock(g_mutex);
    g_closed = false;
}

} // namespace vorn

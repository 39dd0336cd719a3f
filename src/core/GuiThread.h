#pragma once
// Hands a step from a worker thread to the GUI thread and waits for it. Requests are queued here and
// drained by the GUI thread's event loop, and also while the GUI thread waits for the thread pool at
// shutdown (waitForPool), so that a task blocked on a hand-over never deadlocks the shutdown.

#include "VornError.h"

#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace vorn {

class GuiThread {
public:
    // Runs fn on the GUI thread and returns its result; runs it at once when called on the GUI thread.
    // An exception of fn reaches the caller. Throws VornError when the GUI thread no longer serves
    // requests (after close()).
    template <typename F> static auto run(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isGuiThread())
            return fn();
        if constexpr (std::is_void_v<R>) {
            post([&] { fn(); });
        } else {
            std::optional<R> result;
            post([&] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

    static bool isGuiThread();
    // Waits until the pool is empty, serving hand-over requests meanwhile; false on time-out.
    static bool waitForPool(QThreadPool* pool, int timeoutMs = -1);
    // Runs every queued request now (GUI thread only).
    static void drain();
    // From now on requests are refused with a VornError instead of queued (the end of the process).
    static void close();
    static void reopen(); // for tests

private:
    static void post(const std::function<void()>& fn);
};

} // namespace vorn

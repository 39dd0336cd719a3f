#pragma once
// The thread-pool task: runs a callable and reports result(value) or error(VornError), then finished().
// The signal carrier is created together with the task in the creating thread (as a rule the GUI
// thread), so that the connected slots run there.

#include "VornError.h"

#include <QObject>
#include <QRunnable>
#include <QVariant>

#include <functional>
#include <type_traits>

Q_DECLARE_METATYPE(vorn::errors::VornError)

class WorkerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void result(const QVariant& value);
    void error(const vorn::errors::VornError& error);
    void finished();
};

class McBaseWorker : public QRunnable {
public:
    using Callable = std::function<QVariant()>;
    // Bind the arguments into the callable (a lambda capturing values); the pool deletes the task.
    explicit McBaseWorker(Callable fn);
    ~McBaseWorker() override;

    // The carrier; deleted (later, on its own thread) once run() has emitted finished() to everyone.
    WorkerSignals* workerSignals() const { return m_signals; }
    void run() override;

    // Starts a task on the global pool; a shorthand for the usual connect-then-start.
    static void start(Callable fn, QObject* context, std::function<void(const QVariant&)> onResult,
                      std::function<void(const vorn::errors::VornError&)> onError = {},
                      std::function<void()> onFinished = {});
    // The same for a task whose result is a value type of its own: fn returns it, onResult receives it
    // (it crosses the threads inside a QVariant, never as a loose map).
    template <typename F, typename OnResult>
    static void startTyped(F fn, QObject* context, OnResult onResult,
                           std::function<void(const vorn::errors::VornError&)> onError = {},
                           std::function<void()> onFinished = {}) {
        using T = std::decay_t<std::invoke_result_t<F>>;
        start([fn = std::move(fn)]() mutable { return QVariant::fromValue<T>(fn()); }, context,
              [onResult = std::move(onResult)](const QVariant& v) { onResult(v.value<T>()); },
              std::move(onError), std::move(onFinished));
    }

private:
    Callable m_fn;
    WorkerSignals* m_signals;
};

#pragma once
// The thread-pool task: runs a callable and reports result(value) or error(VornError), then finished().
// The signal carrier is created together with the task in the creating thread (as a rule the GUI
// thread), so that the connected slots run there.

#include "VornError.h"

#include <QObject>
#include <QRunnable>
#include <QVariant>

#include <functional>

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

    // The carrier; it deletes itself after delivering finished().
    WorkerSignals* workerSignals() const { return m_signals; }
    void run() override;

    // Starts a task on the global pool; a shorthand for the usual connect-then-start.
    static void start(Callable fn, QObject* context, std::function<void(const QVariant&)> onResult,
                      std::function<void(const vorn::errors::VornError&)> onError = {},
                      std::function<void()> onFinished = {});

private:
    Callable m_fn;
    WorkerSignals* m_signals;
};

#include "McBaseWorker.h"

#include "Log.h"
#include "VnDesktopErrorCode.h"

#include <QThreadPool>

#include <cxxabi.h>
#include <typeinfo>

namespace {

// The nearest thing to a trace C++ offers at the catch site: the exception's type and text.
std::string describeCurrentException(const std::exception* e) {
    std::string type = "unknown exception";
    if (const std::type_info* t = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
        type = status == 0 && demangled ? demangled : t->name();
        std::free(demangled);
    }
    return e ? type + ": " + e->what() : type;
}

} // namespace

McBaseWorker::McBaseWorker(Callable fn)
    : m_fn(std::move(fn))
    , m_signals(new WorkerSignals()) {
    static const int registered = qRegisterMetaType<vorn::errors::VornError>();
    Q_UNUSED(registered);
    setAutoDelete(true);
}

McBaseWorker::~McBaseWorker() = default;

void McBaseWorker::run() {
    using vorn::errors::Info;
    using vorn::errors::VornError;
    try {
        QVariant value = m_fn();
        emit m_signals->result(value);
    } catch (const VornError& e) {
        emit m_signals->error(e);
    } catch (const std::exception& e) {
        const VornError wrapped(vorn::errors::VnDesktopErrorCode::VN_080_010_0999(),
                                Info{{"exception", e.what()}, {"traceback", describeCurrentException(&e)}});
        emit m_signals->error(wrapped);
    } catch (...) {
        const VornError wrapped(
            vorn::errors::VnDesktopErrorCode::VN_080_010_0999(),
            Info{{"exception", "unknown exception"}, {"traceback", describeCurrentException(nullptr)}});
        emit m_signals->error(wrapped);
    }
    emit m_signals->finished();
    // Only now, once every receiver's call has been posted: were the carrier deleted from a slot of
    // finished(), the GUI thread could destroy it while this thread still walks its connections, and
    // the receivers not yet reached would never hear that the task ended.
    m_signals->deleteLater();
}

void McBaseWorker::start(Callable fn, QObject* context, std::function<void(const QVariant&)> onResult,
                         std::function<void(const vorn::errors::VornError&)> onError,
                         std::function<void()> onFinished) {
    auto* task = new McBaseWorker(std::move(fn));
    WorkerSignals* s = task->workerSignals();
    if (onResult)
        QObject::connect(s, &WorkerSignals::result, context, std::move(onResult));
    if (onError)
        QObject::connect(s, &WorkerSignals::error, context, std::move(onError));
    else
        QObject::connect(s, &WorkerSignals::error, context, [](const vorn::errors::VornError& e) {
            vorn::log::error("Background task failed: {}", e.toString());
        });
    if (onFinished)
        QObject::connect(s, &WorkerSignals::finished, context, std::move(onFinished));
    QThreadPool::globalInstance()->start(task);
}

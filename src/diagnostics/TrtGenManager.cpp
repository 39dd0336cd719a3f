#include "TrtGenManager.h"

#include "Log.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

TrtGenManager* TrtGenManager::Instance() {
    static TrtGenManager* instance = new TrtGenManager(QCoreApplication::instance());
    return instance;
}

TrtGenManager::TrtGenManager(QObject* parent)
    : ModelGenState(parent)
    , m_configFactory([](const QString& logFile) { return TrtGenTaskConfig::defaults(logFile); }) {}

TrtGenManager::~TrtGenManager() {
    if (m_stop)
        m_stop->store(true);
    // The task reports through signal carriers that are children of this object: it must have ended
    // before they go.
    while (m_live->load() > 0)
        QThread::msleep(10);
}

void TrtGenManager::start() {
    if (m_running) {
        vorn::log::info("Task is already running");
        return;
    }
    // The folders the task needs (the log folder, a private temporary folder for the progress file)
    // may not be usable: the generation then ends at once with the reason, as a failed one does.
    TrtGenTaskConfig config;
    try {
        const QString logFile = QDir(vorn::getLogDir())
                                    .filePath(QStringLiteral("trt_gen_log_") +
                                              QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") +
                                              QStringLiteral(".log"));
        config = m_configFactory(logFile);
    } catch (const std::exception& e) {
        m_running = false;
        m_finished = true;
        onTaskError(QStringLiteral("AI model gen process failed: %1").arg(QString::fromUtf8(e.what())));
        emit finished();
        return;
    }
    auto* carrier = new TrtGenSignals(this);
    auto task = std::make_shared<TrtGenTaskRun>(config, carrier);
    m_signals = carrier;
    m_stop = task->stopFlag();
    connect(carrier, &TrtGenSignals::started, this, [this, carrier] {
        if (carrier == m_signals)
            emit started();
    });
    connect(carrier, &TrtGenSignals::progress, this, [this, carrier](int p) {
        if (carrier == m_signals)
            emit progress(p);
    });
    connect(carrier, &TrtGenSignals::error, this, [this, carrier](const QString& msg) {
        // A stopped task that still reports belongs to no later start.
        if (carrier == m_signals || !m_signals)
            onTaskError(msg);
    });
    connect(carrier, &TrtGenSignals::finished, this, [this, carrier] { onTaskFinished(carrier); });
    m_finished = false;
    m_error = false;
    m_errorMessage.clear();
    m_running = true;
    m_live->fetch_add(1);
    QThreadPool::globalInstance()->start(QRunnable::create([task, live = m_live] {
        task->run();
        live->fetch_sub(1);
    }));
}

bool TrtGenManager::isDemonstrationEngine() const {
    return QFileInfo::exists(vorn::getInstallRootDir() + QStringLiteral(".vornia-standin"));
}

void TrtGenManager::stop() {
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    m_signals = nullptr;
    m_running = false;
}

void TrtGenManager::onTaskError(const QString& message) {
    m_error = true;
    m_errorMessage = message;
    vorn::log::error("TrtGenManager Error: {}", message);
    emit error(message);
}

void TrtGenManager::onTaskFinished(TrtGenSignals* from) {
    from->deleteLater();
    if (from != m_signals && m_signals)
        return; // a stopped task ending while a later one runs
    m_signals = nullptr;
    m_stop.reset();
    m_finished = true;
    m_running = false;
    emit finished();
}

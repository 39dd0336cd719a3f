// Records when each Qt Quick window of the process draws its first frame, for the start-up benchmark.
// Active only when VORN_BENCH_FRAMES names a report file: one line "<kind> <monotonic ns>" per window
// ("splash" for the splash-screen window, "main" for the application window, "bare" for the
// benchmark's own reference window). Once every kind listed in VORN_BENCH_EXPECT has drawn, the
// process is asked to quit.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>

#include <ctime>
#include <mutex>

namespace {

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class FrameRecorder : public QObject {
public:
    FrameRecorder() {
        m_report.setFileName(qEnvironmentVariable("VORN_BENCH_FRAMES"));
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        for (const QString& k : qEnvironmentVariable("VORN_BENCH_EXPECT").split(',', Qt::SkipEmptyParts))
            m_expected.insert(k);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show && e->type() != QEvent::Expose)
            return false;
        auto* w = qobject_cast<QQuickWindow*>(o);
        if (!w || m_watched.contains(w))
            return false;
        m_watched.insert(w);
        const QString kind = (w->flags() & Qt::SplashScreen) == Qt::SplashScreen ? QStringLiteral("splash")
                             : w->objectName() == QLatin1String("appWindow")     ? QStringLiteral("main")
                             : w->objectName() == QLatin1String("bareWindow")    ? QStringLiteral("bare")
                                                                                 : QString();
        if (kind.isEmpty())
            return false;
        // Emitted by the render thread where there is one: note the time there, hand the rest over.
        connect(
            w, &QQuickWindow::frameSwapped, w,
            [this, kind] {
                const qint64 t = monotonicNs();
                std::lock_guard lock(m_mutex);
                if (m_done.contains(kind))
                    return;
                m_done.insert(kind);
                m_report.write(QStringLiteral("%1 %2\n").arg(kind).arg(t).toUtf8());
                m_report.flush();
                if (!m_expected.isEmpty() && m_done.contains(m_expected))
                    QMetaObject::invokeMethod(
                        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        return false;
    }

private:
    QFile m_report;
    QSet<QString> m_expected;
    QSet<QString> m_done;
    QSet<QObject*> m_watched;
    std::mutex m_mutex;
};

void installRecorder() {
    if (qEnvironmentVariableIsSet("VORN_BENCH_FRAMES") && qobject_cast<QGuiApplication*>(qApp))
        new FrameRecorder(); // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installRecorder)

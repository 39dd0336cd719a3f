// Drives the real application through its QML objects, the way a user would go through the project
// screens. Loaded into the unchanged program with LD_PRELOAD: it hooks in when the application object
// is made and then works only through the window's objects (found by objectName), typed keys and the
// functions the QML offers, so the program under test is the one users run.
//
// VORN_SMOKE_SCENARIO: "first-start" (new-project dialog, two projects created, closing) or
// "second-start" (launch dialog, a recent project opened, closing). VORN_SMOKE_REPORT: a file that
// gets one line per checked step ("OK ...", "FAIL ...", finally "DONE"). VORN_SMOKE_SHOTS: a folder
// for screenshots (optional).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace {

class SmokeDriver : public QObject {
public:
    SmokeDriver() {
        m_scenario = qEnvironmentVariable("VORN_SMOKE_SCENARIO");
        m_shots = qEnvironmentVariable("VORN_SMOKE_SHOTS");
        m_report.setFileName(qEnvironmentVariable("VORN_SMOKE_REPORT"));
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        m_version = QStringLiteral(VORNIA_VERSION);
        if (m_scenario == QLatin1String("first-start"))
            planFirstStart();
        else if (m_scenario == QLatin1String("second-start"))
            planSecondStart();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
        m_stepClock.start();
    }

private:
    struct Step {
        QString name;
        std::function<bool()> ready; // polled until true (or the step's time runs out)
        std::function<void()> act;   // then run once
        int timeoutMs = 20000;
    };

    void line(const QString& text) {
        QTextStream(&m_report) << text << '\n';
        m_report.flush();
    }
    void fail(const QString& why) {
        line(QStringLiteral("FAIL ") + why);
        m_failed = true;
    }
    void check(bool ok, const QString& what) {
        if (ok)
            line(QStringLiteral("OK ") + what);
        else
            fail(what);
    }

    QQuickWindow* window() const {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QLatin1String("appWindow"))
                return qobject_cast<QQuickWindow*>(w);
        return nullptr;
    }
    QObject* obj(const char* name) const {
        QQuickWindow* w = window();
        return w ? w->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
    }
    QVariant prop(const char* object, const char* property) const {
        QObject* o = obj(object);
        return o ? o->property(property) : QVariant();
    }
    bool isOpen(const char* dialog) const { return prop(dialog, "opened").toBool(); }
    QVariant call(QObject* o, const char* function, const QVariant& arg = QVariant()) {
        QVariant result;
        if (!o)
            return result;
        if (arg.isValid())
            QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arg));
        else
            QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, result));
        return result;
    }
    QObject* child(const char* object, const char* alias) const {
        return qvariant_cast<QObject*>(prop(object, alias));
    }
    QString title() const {
        QQuickWindow* w = window();
        return w ? w->title() : QString();
    }
    QString projectTitle(const QString& name) const {
        return QStringLiteral("Vorn Pro %1 - %2").arg(m_version, name);
    }
    QString warningText() const { return prop("globalWarningDialog", "message").toString(); }
    void shot(const QString& file) {
        if (m_shots.isEmpty() || !window())
            return;
        QDir().mkpath(m_shots);
        const QImage img = window()->grabWindow();
        check(!img.isNull() && img.save(QDir(m_shots).filePath(file)), QStringLiteral("screenshot ") + file);
    }
    // Steps that only wait a moment, e.g. for a dialog's fade-in before a screenshot.
    void pause(int ms) {
        auto start = std::make_shared<QElapsedTimer>();
        m_steps.push_back({QStringLiteral("pause"),
                           [start, ms] {
                               if (!start->isValid())
                                   start->start();
                               return start->elapsed() >= ms;
                           },
                           [] {}});
    }
    void step(const QString& name, std::function<bool()> ready, std::function<void()> act,
              int timeoutMs = 20000) {
        m_steps.push_back({name, std::move(ready), std::move(act), timeoutMs});
    }

    // Fills the open new-project dialog and confirms it.
    void createProjectSteps(const QString& name, int cameras) {
        step(
            QStringLiteral("new-project dialog open for ") + name,
            [this] { return isOpen("newProjectDialog"); },
            [this, name, cameras] {
                QObject* field = child("newProjectDialog", "nameField");
                field->setProperty("text", QString());
                QMetaObject::invokeMethod(field, "forceActiveFocus");
                // Typed, as a user would: the field refuses the blank.
                const QString typed = name.left(5) + QStringLiteral(" ") + name.mid(5);
                for (const QChar c : typed)
                    QTest::keyClick(window(), c.toLatin1());
                check(field->property("text").toString() == name,
                      QStringLiteral("a blank cannot be typed (field holds '%1')")
                          .arg(field->property("text").toString()));
                // No camera model yet: refused with the warning, the dialog stays.
                call(obj("newProjectDialog"), "confirm");
            });
        step(
            QStringLiteral("camera model warning"), [this] { return isOpen("globalWarningDialog"); },
            [this] {
                check(warningText() == QLatin1String("Please select a camera model"),
                      QStringLiteral("Ok without a camera model warns: '%1'").arg(warningText()));
                check(isOpen("newProjectDialog"), QStringLiteral("the new-project dialog stays open"));
                QMetaObject::invokeMethod(obj("globalWarningDialog"), "close");
            });
        step(
            QStringLiteral("warning closed"), [this] { return !isOpen("globalWarningDialog"); },
            [this, cameras] {
                QObject* combo = child("newProjectDialog", "cameraCombo");
                const int count = combo->property("count").toInt();
                check(count > 0, QStringLiteral("camera models offered: %1").arg(count));
                combo->setProperty("currentIndex", 0);
                child("newProjectDialog", "cameraSpin")->setProperty("value", cameras);
                call(obj("newProjectDialog"), "confirm");
            });
        step(
            QStringLiteral("project ") + name + QStringLiteral(" open"),
            [this, name] { return title() == projectTitle(name); },
            [this, name] {
                check(!isOpen("newProjectDialog"), QStringLiteral("the new-project dialog closed"));
                line(QStringLiteral("PROJECT ") + name);
            });
        // A local project on a machine without a working NVIDIA driver says so.
        step(
            QStringLiteral("driver warning for ") + name, [this] { return isOpen("globalWarningDialog"); },
            [this] {
                check(warningText() == QLatin1String("Nvidia driver is not working correctly, please check "
                                                     "the version is compatible."),
                      QStringLiteral("driver warning: '%1'").arg(warningText()));
                QMetaObject::invokeMethod(obj("globalWarningDialog"), "close");
            });
        step(
            QStringLiteral("driver warning closed"), [this] { return !isOpen("globalWarningDialog"); },
            [] {});
    }

    void checkProjectWindow() {
        check(obj("leftPane") && obj("viewportPane") && obj("takeDetailSplit"),
              QStringLiteral("three panes"));
        check(prop("projectHeader", "active").toBool(), QStringLiteral("project header shown"));
        check(prop("projectToolBar", "visible").toBool(), QStringLiteral("tool bar shown"));
    }

    QStringList recentNamesFromMenu() {
        QObject* menu = obj("recentMenu");
        if (!menu)
            return {};
        QMetaObject::invokeMethod(obj("fileMenu"), "open");
        QMetaObject::invokeMethod(menu, "open");
        const QStringList names = prop("mainMenu", "recentProjectNames").toStringList();
        QMetaObject::invokeMethod(menu, "close");
        QMetaObject::invokeMethod(obj("fileMenu"), "close");
        return names;
    }

    void closingSteps() {
        step(
            QStringLiteral("close the window"), [] { return true; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("OK closing dialog shown"));
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    void planFirstStart() {
        step(
            QStringLiteral("splash first"),
            [this] { return splashShown() || (window() && window()->isVisible()); },
            [this] { check(splashShown(), QStringLiteral("the splash shows before the window")); });
        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"),
            [this] { return isOpen("newProjectDialog") || isOpen("launchProjectDialog"); },
            [this] {
                check(isOpen("newProjectDialog") && !isOpen("launchProjectDialog"),
                      QStringLiteral("a new user gets the new-project dialog"));
            });
        pause(600);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("new_project_dialog.png")); });
        createProjectSteps(QStringLiteral("SmokeProject"), 3);
        step(
            QStringLiteral("project window"), [] { return true; },
            [this] {
                checkProjectWindow();
                check(recentNamesFromMenu().isEmpty(),
                      QStringLiteral("recent projects leave out the open project"));
                // A second project, from the menu.
                QMetaObject::invokeMethod(obj("mainMenu"), "newProject");
            });
        createProjectSteps(QStringLiteral("Second_Take-2"), 2);
        step(
            QStringLiteral("recent menu"), [] { return true; },
            [this] {
                const QStringList names = recentNamesFromMenu();
                check(names == QStringList{QStringLiteral("SmokeProject")},
                      QStringLiteral("recent projects: [%1]").arg(names.join(QStringLiteral(", "))));
            });
        pause(800);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("project_window.png"));
                QMetaObject::invokeMethod(obj("fileMenu"), "open");
                QMetaObject::invokeMethod(obj("recentMenu"), "open");
            });
        pause(600);
        step(
            QStringLiteral("menu shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("file_menu.png"));
                QMetaObject::invokeMethod(obj("recentMenu"), "close");
                QMetaObject::invokeMethod(obj("fileMenu"), "close");
            });
        pause(400);
        closingSteps();
    }

    void planSecondStart() {
        step(
            QStringLiteral("first dialog"),
            [this] { return isOpen("newProjectDialog") || isOpen("launchProjectDialog"); },
            [this] {
                check(isOpen("launchProjectDialog") && !isOpen("newProjectDialog"),
                      QStringLiteral("known projects bring the launch dialog"));
                QObject* list = obj("projectList");
                check(
                    list && list->property("count").toInt() == 2,
                    QStringLiteral("launch list rows: %1").arg(list ? list->property("count").toInt() : -1));
            });
        pause(600);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("launch_dialog.png"));
                call(obj("launchProjectDialog"), "chooseProject", QStringLiteral("SmokeProject"));
            });
        step(
            QStringLiteral("recent project open"), [this] { return title() == projectTitle("SmokeProject"); },
            [this] {
                check(!isOpen("launchProjectDialog"), QStringLiteral("the launch dialog closed"));
                checkProjectWindow();
                // The first start stored the split positions it had (the preferred ones).
                const double share = prop("leftPane", "width").toDouble() / window()->width();
                check(share > 0.19 && share < 0.21,
                      QStringLiteral("left column restored at %1 of the width").arg(share));
                shot(QStringLiteral("project_window_second_start.png"));
            });
        step(
            QStringLiteral("driver warning"), [this] { return isOpen("globalWarningDialog"); },
            [this] { QMetaObject::invokeMethod(obj("globalWarningDialog"), "close"); });
        step(
            QStringLiteral("recent menu"), [this] { return !isOpen("globalWarningDialog"); },
            [this] {
                const QStringList names = recentNamesFromMenu();
                check(names == QStringList{QStringLiteral("Second_Take-2")},
                      QStringLiteral("recent projects: [%1]").arg(names.join(QStringLiteral(", "))));
            });
        closingSteps();
    }

    bool splashShown() {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if ((w->flags() & Qt::SplashScreen) == Qt::SplashScreen && w->isVisible())
                m_splashSeen = true;
        return m_splashSeen;
    }

    void tick() {
        splashShown();
        if (m_done)
            return;
        if (m_failed || m_next >= m_steps.size()) {
            finishWithFailure();
            return;
        }
        Step& s = m_steps[m_next];
        if (s.ready()) {
            s.act();
            ++m_next;
            m_stepClock.restart();
        } else if (m_stepClock.elapsed() > s.timeoutMs) {
            fail(QStringLiteral("timed out waiting for: ") + s.name);
            finishWithFailure();
        }
    }

    void finishWithFailure() {
        m_timer.stop();
        m_done = true;
        if (!m_failed)
            fail(QStringLiteral("steps ended without DONE"));
        // A distinct status, so that a failed drive is never taken for a clean end.
        QCoreApplication::exit(3);
    }

    QString m_scenario;
    QString m_shots;
    QString m_version;
    QFile m_report;
    QTimer m_timer;
    QElapsedTimer m_stepClock;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_failed = false;
    bool m_done = false;
    bool m_splashSeen = false;
};

void installDriver() {
    if (qEnvironmentVariableIsSet("VORN_SMOKE_SCENARIO"))
        new SmokeDriver(); // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

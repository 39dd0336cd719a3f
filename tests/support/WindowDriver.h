#pragma once
// The common part of the window drivers that the window tests load into the unchanged program with
// LD_PRELOAD: a list of steps, each polled until it is ready and then run once, a report file with one
// line per checked step ("OK ...", "FAIL ...", finally "DONE"), and helpers that reach the window's
// objects by objectName, call the QML functions and type keys as a user would.
//
// VORN_SMOKE_SCENARIO names the scenario, VORN_SMOKE_REPORT the report file, VORN_SMOKE_SHOTS an optional
// screenshot folder. A derived driver plans its steps in its constructor and then calls start().
//
// The driver acts in the application only: as the library loads it takes itself out of LD_PRELOAD, so
// the programs the application starts (the video decoder, the scene converter, the engine...) never load
// a second driver, which would open the same report file again and truncate it.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <dlfcn.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace window_driver_start {

// The canonical path of a file, or the path itself where it cannot be resolved.
inline std::string canonical(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out(real);
    free(real);
    return out;
}

// LD_PRELOAD without the library at `self` (entries are separated by colons or blanks, as the loader
// reads them); the other entries stay as they were, in their order.
inline std::string preloadWithout(const std::string& preload, const std::string& self) {
    std::string kept, entry;
    const auto flush = [&] {
        if (!entry.empty() && canonical(entry) != self)
            kept += (kept.empty() ? "" : ":") + entry;
        entry.clear();
    };
    for (const char c : preload) {
        if (c == ':' || c == ' ' || c == '\t')
            flush();
        else
            entry += c;
    }
    flush();
    return kept;
}

// Run by the loader as the driver library is loaded, before the program's own start-up.
[[gnu::constructor, gnu::used]] static void leavePreloadOfChildren() {
    const char* preload = getenv("LD_PRELOAD");
    Dl_info info{};
    if (!preload || !dladdr(reinterpret_cast<void*>(&leavePreloadOfChildren), &info) || !info.dli_fname)
        return;
    const std::string kept = preloadWithout(preload, canonical(info.dli_fname));
    if (kept.empty())
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", kept.c_str(), 1);
}

} // namespace window_driver_start

class WindowDriver : public QObject {
public:
    // A child of the application object: it goes with it, as everything the program made does.
    WindowDriver()
        : QObject(QCoreApplication::instance()) {
        m_scenario = qEnvironmentVariable("VORN_SMOKE_SCENARIO");
        m_shots = qEnvironmentVariable("VORN_SMOKE_SHOTS");
        m_report.setFileName(qEnvironmentVariable("VORN_SMOKE_REPORT"));
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        m_version = QStringLiteral(VORNIA_VERSION);
    }

protected:
    void start() {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
        m_stepClock.start();
    }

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
    // No dialog is on screen (also none fading out, whose overlay would take the click).
    bool noDialog() const {
        for (const char* d :
             {"globalWarningDialog", "globalYesNoDialog", "launchProjectDialog", "closingDialog"})
            if (prop(d, "visible").toBool())
                return false;
        return true;
    }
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
    // A left click at a point of the item (its middle by default; `at` a share of its width) made by the
    // X server's pointer, as a user's hand makes it: xdotool moves the pointer into this window and clicks.
    // The click reaches the item through the window system, so whatever lies above it takes it instead.
    bool xClick(QQuickItem* item, const QString& what, double at = 0.5) {
        if (!item || !window() || !item->isVisible() || !item->isEnabled()) {
            check(false, QStringLiteral("%1 can be clicked").arg(what));
            return false;
        }
        const QPointF p = item->mapToScene(QPointF(item->width() * at, item->height() / 2));
        const bool started = QProcess::startDetached(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window()->winId()),
             QString::number(qRound(p.x())), QString::number(qRound(p.y())), QStringLiteral("click"),
             QStringLiteral("1")});
        check(started, QStringLiteral("clicked %1 with the pointer").arg(what));
        return started;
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
    // The steps that open the project `name` from the launch dialog's list of recent projects and close
    // the driver warning a local project shows on a machine without a working NVIDIA driver.
    void openRecentProject(const QString& name) {
        step(
            QStringLiteral("launch dialog"), [this] { return isOpen("launchProjectDialog"); },
            [this, name] { call(obj("launchProjectDialog"), "chooseProject", name); }, 60000);
        step(
            QStringLiteral("project open"), [this, name] { return title() == projectTitle(name); }, [] {});
        step(
            QStringLiteral("driver warning"), [this] { return isOpen("globalWarningDialog"); },
            [this] { QMetaObject::invokeMethod(obj("globalWarningDialog"), "close"); });
    }

    // --- the back ends and their models, as QML sees them ---------------------------------------

    QQmlEngine* engine() const {
        QQuickWindow* w = window();
        for (QObject* o : w ? w->findChildren<QObject*>() : QList<QObject*>())
            if (QQmlEngine* e = qmlEngine(o))
                return e;
        return nullptr;
    }
    // A back end by its context property name.
    QObject* backend(const char* name) const {
        QQmlEngine* e = engine();
        return e ? e->rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>() : nullptr;
    }
    QAbstractItemModel* backendModel(const char* owner, const char* property) const {
        QObject* o = backend(owner);
        return o ? qobject_cast<QAbstractItemModel*>(qvariant_cast<QObject*>(o->property(property)))
                 : nullptr;
    }
    static int rows(QAbstractItemModel* m) { return m ? m->rowCount() : -1; }
    // A value of the take list's row of the take, by role name.
    QVariant takeValue(const QString& takeName, const QByteArray& role) const {
        auto* model = qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"));
        if (!model)
            return {};
        const int r = model->roleNames().key(role, -1);
        const int nameRole = model->roleNames().key("takeName", -1);
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->index(i, 0).data(nameRole).toString() == takeName)
                return model->index(i, 0).data(r);
        return {};
    }
    QString status(const QString& take) const { return takeValue(take, "runStatus").toString(); }
    // One role of every row, by role name.
    static QStringList column(QAbstractItemModel* m, const QByteArray& role) {
        QStringList values;
        const int r = m ? m->roleNames().key(role, -1) : -1;
        for (int i = 0; m && i < m->rowCount(); ++i)
            values << m->data(m->index(i, 0), r).toString();
        return values;
    }

    // --- the visible items -----------------------------------------------------------------------

    // The window's one shared tool tip, reached as QML reaches it from an item.
    QObject* toolTip(QQuickItem* from) const {
        QQmlContext* ctx = from ? qmlContext(from) : nullptr;
        if (!ctx)
            return nullptr;
        QQmlExpression expr(ctx, from, QStringLiteral("ToolTip.toolTip"));
        return qvariant_cast<QObject*>(expr.evaluate());
    }
    bool toolTipShows(QQuickItem* from, const QString& text) const {
        QObject* tip = toolTip(from);
        return tip && tip->property("visible").toBool() && tip->property("text").toString() == text;
    }
    void pointAt(QQuickItem* item) {
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseMove(window(), p.toPoint());
    }
    void pointAway() { QTest::mouseMove(window(), QPoint(window()->width() - 3, window()->height() - 3)); }

    // Delegates and popups hang in the item tree (popups under the window's overlay), not in the
    // window's object tree: walk the visible items.
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        if (!from)
            return nullptr;
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible())
                continue;
            if (c->objectName() == name)
                return c;
            if (QQuickItem* found = findItem(c, name))
                return found;
        }
        return nullptr;
    }
    static void findAll(QQuickItem* from, const QString& name, QList<QQuickItem*>& out) {
        if (!from)
            return;
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible())
                continue;
            if (c->objectName() == name)
                out << c;
            findAll(c, name, out);
        }
    }
    QQuickItem* root() const { return window() ? window()->contentItem() : nullptr; }
    // The visible item `name` in the take list's row of the take.
    QQuickItem* rowItem(const QString& takeName, const char* name) const {
        return findItem(findItem(root(), QStringLiteral("takeRow_") + takeName), QString::fromLatin1(name));
    }
    // The item `name` inside the visible item `container`.
    QQuickItem* itemIn(const QString& container, const QString& name) const {
        return findItem(findItem(root(), container), name);
    }
    // The texts of the visible items named `childName` inside the window object `object`.
    QStringList itemTexts(const char* object, const QString& childName) const {
        QList<QQuickItem*> items;
        findAll(qobject_cast<QQuickItem*>(obj(object)), childName, items);
        QStringList texts;
        for (QQuickItem* i : items)
            texts << i->property("text").toString();
        return texts;
    }

    // --- the folder import -----------------------------------------------------------------------

    // The tool bar's import button, then `chosen(chooser)` once the folder chooser is up.
    void importButtonSteps(std::function<void(QObject*)> chosen) {
        step(
            QStringLiteral("import button"), [this] { return obj("importTakesButton") != nullptr; },
            [this] { QMetaObject::invokeMethod(obj("importTakesButton"), "clicked"); });
        step(
            QStringLiteral("folder chooser open"),
            [this] { return prop("gImportSelectFolderDialog", "visible").toBool(); },
            [this, chosen] { chosen(obj("gImportSelectFolderDialog")); });
    }
    // Points the folder chooser at `folder`, as if the user had browsed to it.
    static void pointChooserAt(QObject* chooser, const QString& folder) {
        const QUrl url = QUrl::fromLocalFile(folder);
        chooser->setProperty("currentFolder", url);
        chooser->setProperty("selectedFolder", url);
    }
    // Opens the folder import on `folder`, through the tool bar and the folder chooser.
    void importSteps(const QString& folder) {
        importButtonSteps([folder](QObject* chooser) {
            pointChooserAt(chooser, folder);
            QMetaObject::invokeMethod(chooser, "accept");
        });
    }
    // Selects a candidate of the open import dialog by name, in its list ("valid" or "invalid").
    void selectCandidate(const QString& list, const QString& name) {
        QAbstractItemModel* m = backendModel(
            "mcImportTakesBackend", list == QLatin1String("valid") ? "validTakesModel" : "invalidTakesModel");
        const int index = column(m, "takeName").indexOf(name);
        QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectTake", Q_ARG(QVariant, list),
                                  Q_ARG(QVariant, index), Q_ARG(QVariant, name));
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

// Drives the real application through a folder import as a new user goes through it: a two-camera
// project is created in the new-project dialog, the folder of camera videos is chosen in the folder
// chooser, the candidates are checked, all are imported, and the takes screen shows the takes with their
// durations and the camera videos with thumbnails. Loaded into the unchanged program with LD_PRELOAD;
// it works only through the window's objects (found by objectName), typed keys and QML functions.
//
// VORN_SMOKE_SCENARIO: "import-folder". VORN_IMPORT_FOLDER: the folder to import. VORN_SMOKE_REPORT: one
// line per checked step ("OK ...", "FAIL ...", finally "DONE"). VORN_SMOKE_SHOTS: screenshot folder.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>

namespace {

class ImportDriver : public QObject {
public:
    ImportDriver() {
        m_scenario = qEnvironmentVariable("VORN_SMOKE_SCENARIO");
        m_shots = qEnvironmentVariable("VORN_SMOKE_SHOTS");
        m_report.setFileName(qEnvironmentVariable("VORN_SMOKE_REPORT"));
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        m_version = QStringLiteral(VORNIA_VERSION);
        m_folder = qEnvironmentVariable("VORN_IMPORT_FOLDER");
        if (m_scenario == QLatin1String("import-folder"))
            planImportFolder();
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

    QObject* backend(const char* name) const {
        QQuickWindow* w = window();
        QQmlEngine* engine = w ? qmlEngine(w->contentItem()) : nullptr;
        if (!engine) {
            for (QObject* o : w ? w->findChildren<QObject*>() : QList<QObject*>())
                if ((engine = qmlEngine(o)))
                    break;
        }
        return engine ? engine->rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>()
                      : nullptr;
    }
    QAbstractItemModel* model(QObject* o) const { return qobject_cast<QAbstractItemModel*>(o); }
    QAbstractItemModel* backendModel(const char* owner, const char* property) const {
        QObject* o = backend(owner);
        return o ? model(qvariant_cast<QObject*>(o->property(property))) : nullptr;
    }
    // One role of every row, by role name.
    static QStringList column(QAbstractItemModel* m, const QByteArray& role) {
        QStringList values;
        if (!m)
            return values;
        const int r = m->roleNames().key(role, -1);
        for (int i = 0; i < m->rowCount(); ++i)
            values << m->data(m->index(i, 0), r).toString();
        return values;
    }
    static int rows(QAbstractItemModel* m) { return m ? m->rowCount() : -1; }
    // Delegates hang in the item tree, not the object tree: walk the visual children.
    static void collectTexts(QQuickItem* item, const QString& name, QStringList& texts) {
        for (QQuickItem* c : item->childItems()) {
            if (!c->isVisible())
                continue;
            if (c->objectName() == name)
                texts << c->property("text").toString();
            collectTexts(c, name, texts);
        }
    }
    QStringList itemTexts(const char* object, const QString& childName) const {
        QStringList texts;
        if (auto* item = qobject_cast<QQuickItem*>(obj(object)))
            collectTexts(item, childName, texts);
        return texts;
    }

    void planImportFolder() {
        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"), [this] { return isOpen("newProjectDialog"); },
            [this] { line(QStringLiteral("OK a new user gets the new-project dialog")); });
        createProjectSteps(QStringLiteral("WalkProject"), 2);
        step(
            QStringLiteral("import button"), [this] { return obj("importTakesButton") != nullptr; },
            [this] { QMetaObject::invokeMethod(obj("importTakesButton"), "clicked"); });
        step(
            QStringLiteral("folder chooser open"),
            [this] { return prop("gImportSelectFolderDialog", "visible").toBool(); },
            [this] {
                QObject* chooser = obj("gImportSelectFolderDialog");
                check(chooser->property("title").toString() ==
                          QLatin1String("Please choose an import folder"),
                      QStringLiteral("folder chooser title"));
                const QUrl url = QUrl::fromLocalFile(m_folder);
                chooser->setProperty("currentFolder", url);
                chooser->setProperty("selectedFolder", url);
            });
        pause(800);
        step(
            QStringLiteral("choose the folder"), [] { return true; },
            [this] {
                shot(QStringLiteral("import_folder_chooser.png"));
                QMetaObject::invokeMethod(obj("gImportSelectFolderDialog"), "accept");
            });
        step(
            QStringLiteral("candidates listed"),
            [this] {
                QObject* b = backend("mcImportTakesBackend");
                return isOpen("gImportFolderDialog") && b && !b->property("isTakesListing").toBool() &&
                       rows(backendModel("mcImportTakesBackend", "validTakesModel")) > 0;
            },
            [this] {
                QAbstractItemModel* valid = backendModel("mcImportTakesBackend", "validTakesModel");
                QAbstractItemModel* invalid = backendModel("mcImportTakesBackend", "invalidTakesModel");
                check(prop("gImportFolderDialog", "importFolder").toString() == m_folder,
                      QStringLiteral("the dialog scans %1")
                          .arg(prop("gImportFolderDialog", "importFolder").toString()));
                check(column(valid, "takeName") == QStringList{"calib", "walk"},
                      QStringLiteral("valid candidates: %1").arg(column(valid, "takeName").join(", ")));
                check(column(valid, "takeType") == QStringList{"Extrinsic", "Action"},
                      QStringLiteral("their types: %1").arg(column(valid, "takeType").join(", ")));
                const QStringList names = column(invalid, "takeName");
                const QStringList errors = column(invalid, "errorMsg");
                for (int i = 0; i < names.size(); ++i)
                    line(QStringLiteral("OK invalid candidate %1: %2").arg(names[i], errors[i]));
                check(names == QStringList({"No name found", "run"}),
                      QStringLiteral("invalid candidates: %1").arg(names.join(", ")));
                check(errors.value(0) == QLatin1String("Take name not found") &&
                          errors.value(1).startsWith(
                              QLatin1String("Number of videos in the Take does not match")),
                      QStringLiteral("their reasons"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectTake",
                                          Q_ARG(QVariant, QStringLiteral("valid")), Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, QStringLiteral("walk")));
            });
        pause(800);
        step(
            QStringLiteral("files of walk"),
            [this] { return rows(backendModel("mcImportTakesBackend", "takeVideosModel")) == 2; },
            [this] {
                QAbstractItemModel* files = backendModel("mcImportTakesBackend", "takeVideosModel");
                check(column(files, "videoFileName") == QStringList{"walk_cam01.mp4", "walk_cam02.mp4"},
                      QStringLiteral("walk's files: %1").arg(column(files, "videoFileName").join(", ")));
                shot(QStringLiteral("import_dialog.png"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectTake",
                                          Q_ARG(QVariant, QStringLiteral("invalid")), Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, QStringLiteral("run")));
            });
        pause(800);
        step(
            QStringLiteral("invalid candidate shown"), [] { return true; },
            [this] {
                QAbstractItemModel* files = backendModel("mcImportTakesBackend", "takeVideosModel");
                check(column(files, "isValid") == QStringList({"true", "true", "false"}),
                      QStringLiteral("run's third file is invalid: %1")
                          .arg(column(files, "errorMsg").value(2)));
                shot(QStringLiteral("import_dialog_invalid.png"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectTake",
                                          Q_ARG(QVariant, QStringLiteral("valid")), Q_ARG(QVariant, 1),
                                          Q_ARG(QVariant, QStringLiteral("walk")));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectVideo", Q_ARG(QVariant, 0),
                                          Q_ARG(QVariant, column(files, "videoSource").value(0)));
            });
        pause(2000);
        step(
            QStringLiteral("preview"), [] { return true; },
            [this] {
                shot(QStringLiteral("import_dialog_preview.png"));
                check(prop("gImportFolderDialog", "importAllButton").isValid(),
                      QStringLiteral("import all button"));
                QObject* all = child("gImportFolderDialog", "importAllButton");
                check(all && all->property("enabled").toBool(), QStringLiteral("import all enabled"));
                QMetaObject::invokeMethod(all, "clicked");
            });
        step(
            QStringLiteral("imported"),
            [this] {
                return rows(model(backend("mcTakeListModel"))) == 2 && !isOpen("gProgressDialog") &&
                       backend("mcImportTakesBackend")->property("numFreeTakes").toInt() == 2;
            },
            [this] {
                check(!isOpen("globalWarningDialog"), QStringLiteral("no warning after the import"));
                QAbstractItemModel* valid = backendModel("mcImportTakesBackend", "validTakesModel");
                check(column(valid, "isImported") == QStringList{"true", "true"},
                      QStringLiteral("both candidates imported"));
                // The invalid candidates are not imported: "Import all" stays on.
                QObject* all = child("gImportFolderDialog", "importAllButton");
                check(all && all->property("enabled").toBool(),
                      QStringLiteral("import all stays enabled while invalid candidates are left"));
            },
            60000);
        pause(1200);
        step(
            QStringLiteral("imported shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("import_dialog_imported.png"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "close");
            });
        step(
            QStringLiteral("dialog closed"), [this] { return !isOpen("gImportFolderDialog"); },
            [this] {
                QAbstractItemModel* takes = model(backend("mcTakeListModel"));
                const QStringList ids = column(takes, "takeId");
                const QStringList names = column(takes, "takeName");
                const QString walk = ids.value(names.indexOf(QStringLiteral("walk")));
                check(!walk.isEmpty(), QStringLiteral("walk is a take"));
                QMetaObject::invokeMethod(obj("takesPane"), "selectTake", Q_ARG(QVariant, walk));
            });
        step(
            QStringLiteral("walk loaded with thumbnails"),
            [this] {
                QAbstractItemModel* gallery = backendModel("mcVideoManager", "videosModel");
                const QStringList thumbs = column(gallery, "thumbnailSource");
                return rows(model(backend("mcTakeVideoModel"))) == 2 && thumbs.size() == 4 &&
                       !thumbs.contains(QString());
            },
            [this] {
                const QStringList durations = itemTexts("takesPane", QStringLiteral("durationLabel"));
                check(durations.size() == 2 && !durations.contains(QString()),
                      QStringLiteral("take durations: %1").arg(durations.join(", ")));
                const QStringList infos = itemTexts("takeVideosPane", QStringLiteral("videoInfo"));
                check(infos.size() == 2 && infos.value(0).contains(QLatin1String("| 1920x1080")),
                      QStringLiteral("camera videos: %1").arg(infos.join(" / ")));
                const QStringList titles = itemTexts("takeVideosPane", QStringLiteral("videoTitle"));
                check(titles == QStringList({"cam01 - walk_cam01.mp4", "cam02 - walk_cam02.mp4"}),
                      QStringLiteral("camera rows: %1").arg(titles.join(" / ")));
            },
            60000);
        pause(1500);
        step(
            QStringLiteral("takes screen shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("takes_screen.png"));
                QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("OK closing dialog shown"));
                line(QStringLiteral("DONE"));
                m_done = true;
            });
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
    QString m_folder;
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
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("import-folder"))
        new ImportDriver(); // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

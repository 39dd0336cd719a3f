// Drives a cloud session in the real application, loaded with LD_PRELOAD like the smoke driver. The
// sign-in itself is left to the user (the script clicks File > Login with xdotool and the stand-in browser
// answers); this driver makes the cloud project and its videos beforehand and, once the account is
// connected, hands the videos to the uploader, as the cloud runs will.
//
// VORN_SMOKE_SCENARIO "cloud-session"; VORN_DEMO_VIDEOS: the video files, ':'-separated;
// VORN_DEMO_MARKS: a folder where the driver leaves "ready-for-login" and "uploading" for the script.
//
// VORN_SMOKE_SCENARIO "cloud-runs": a cloud project with a calibration take and an action take (two videos
// each, VORN_DEMO_VIDEOS in that order), the tool bar's "Process all Takes" hovered while signed out and
// clicked by the script once signed in; the runs are followed to their ends and their results checked.
#include "WindowDriver.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Common ground for both scenarios. Each step pairs a condition to wait for with an action to run
// once it holds. The application's objects are reached by name through properties and
// invokeMethod, so their classes appear here only as strings.
class CloudDriverBase : public WindowDriver {
protected:
    CloudDriverBase() {
        // Empty parts are skipped so that an unset variable gives no videos at all, not one with
        // an empty name.
        m_videos = qEnvironmentVariable("VORN_DEMO_VIDEOS").split(u':', Qt::SkipEmptyParts);
        // A video is looked up later by its file name without the last extension:
        // "/data/cam1.front.mp4" becomes "cam1.front". The files therefore need distinct base
        // names, whatever their folders.
        for (const QString& v : m_videos)
            m_ids << QFileInfo(v).completeBaseName();
        m_marks = qEnvironmentVariable("VORN_DEMO_MARKS");
    }

    // Finds a back-end object among the context properties visible from the window's QML context.
    // It is null until there is a window and when no such property exists, so steps that use the
    // result directly must come after the window is up.
    QObject* service(const char* name) const {
        QQmlContext* ctx = window() ? qmlContext(window()) : nullptr;
        return ctx ? ctx->contextProperty(QString::fromLatin1(name)).value<QObject*>() : nullptr;
    }
    // The file stays empty; its existence is the whole message. Any data the script needs with it,
    // such as a position, has to be written before this call.
    void mark(const QString& name) {
        QFile f(QDir(m_marks).filePath(name));
        f.open(QIODevice::WriteOnly);
    }
    // Leaves the scene position of an item's centre for the script, which clicks there as a user would.
    void markCentre(const QString& name, QQuickItem* item) {
        // The position is relative to the window's scene, not the screen. An 80 by 30 item whose
        // corner lies at (10, 5) has its centre at (50, 20), and the file then holds "50 20".
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // The text is written under a temporary name and renamed once closed, so that a script
        // waiting for the final name does not read a half-written position.
        QFile f(QDir(m_marks).filePath(name + ".tmp"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::number(qRound(c.x())) + ' ' + QByteArray::number(qRound(c.y())));
            f.close();
            f.rename(QDir(m_marks).filePath(name));
        }
    }
    // The first visible item below `root` for which `match` holds.
    static QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
        // Accepting null lets callers pass on the result of an earlier search or a missing content
        // item without a check of their own.
        if (!root)
            return nullptr;
        // The parent is tested before its children, depth first, so an outer match wins over one
        // nested in it. Qt's isVisible() also takes the ancestors into account, so items in a
        // hidden part of the window do not match.
        if (root->isVisible() && match(root))
            return root;
        for (QQuickItem* c : root->childItems())
            if (QQuickItem* f = findItem(c, match))
                return f;
        return nullptr;
    }
    // Menu entries are recognised by the objectName of their action, which does not depend on the
    // displayed text. The result is null when the menu is missing or the entry is not visible, so
    // callers wait for the menu to open first.
    QQuickItem* menuItemOf(const char* actionName) const {
        auto* menu = obj("fileMenu");
        auto* content = menu ? menu->property("contentItem").value<QQuickItem*>() : nullptr;
        return findItem(content, [actionName](QQuickItem* i) {
            auto* action = i->property("action").value<QObject*>();
            return action && action->objectName() == QLatin1String(actionName);
        });
    }
    // The cloud project `name` made through the application manager in place of the new-project
    // dialog, which is closed.
    void cloudProjectStep(const QString& name, int cameras) {
        step(
            QStringLiteral("new-project dialog"), [this] { return window() && isOpen("newProjectDialog"); },
            [this, name, cameras] {
                // The dialog is closed here because the project is created without it, and left
                // open it would stay over the window that later steps work with.
                QMetaObject::invokeMethod(obj("newProjectDialog"), "close");
                bool made = false;
                const QVariantMap params{{"projectName", name},
                                         {"cameraType", "Generic"},
                                         {"cameraNumber", cameras},
                                         {"runMode", "Cloud"}};
                // The call runs directly, as the object lives in this thread, so the result is
                // ready on return. If the call cannot be made at all, made keeps its false and the
                // check reports it.
                QMetaObject::invokeMethod(service("mcAppManager"), "createProject", Q_RETURN_ARG(bool, made),
                                          Q_ARG(QVariantMap, params));
                check(made, QStringLiteral("cloud project created"));
            });
    }
    // A take of the open project, loaded, its videos being imported.
    void addTake(const QString& name, const QString& type, const QStringList& videos) {
        QObject* pm = service("mcProjectManager");
        QObject* t = nullptr;
        // The return type is given as text because McTake is not declared here, and the pointer is
        // received as a plain QObject. The extra parentheses around the map keep the Q_ARG macro
        // from splitting it at its commas.
        QMetaObject::invokeMethod(pm, "createTake", QGenericReturnArgument("McTake*", &t),
                                  Q_ARG(QVariantMap, (QVariantMap{{"takeName", name}, {"takeType", type}})));
        check(t, QStringLiteral("take %1 created").arg(name));
        if (!t)
            return;
        // The import call names no take, only files, so the new take has to be loaded first. The
        // import may still be going on when this returns; the following steps wait for it with
        // videosIn().
        QMetaObject::invokeMethod(pm, "loadTake", Q_ARG(QString, t->property("takeId").toString()));
        QMetaObject::invokeMethod(pm, "importTakeVideos", Q_ARG(QStringList, videos));
    }
    // The videos m_ids[from..to) are in the project.
    bool videosIn(int from, int to) const {
        // The upper bound is excluded: videosIn(2, 4) looks up the third and fourth ids. value()
        // yields an empty id for an index past the end where operator[] would assert, and an empty
        // range counts as present.
        for (int i = from; i < to; ++i) {
            QObject* v = nullptr;
            QMetaObject::invokeMethod(service("mcVideoManager"), "getVideo",
                                      QGenericReturnArgument("McTakeVideo*", &v),
                                      Q_ARG(QString, m_ids.value(i)));
            if (!v)
                return false;
        }
        return true;
    }
    // Both lists have the same order and length: m_ids[i] is the id of the file m_videos[i].
    QStringList m_videos, m_ids;
    QString m_marks;
};

// The session scenario: sign in through the menu, upload every video, check what the gallery
// shows, then sign out and close. User input comes from the script, which is told where to click
// through files in the marks folder.
class CloudDriver : public CloudDriverBase {
public:
    CloudDriver() {
        // The whole sequence is queued before start(), so the steps run in the order in which
        // plan() lists them.
        plan();
        start();
    }

private:
    // Unlike findItem(), this gathers every match, including one nested in another, and turns back
    // at the first hidden item instead of searching below it.
    static void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
        if (!root || !root->isVisible())
            return;
        if (root->objectName() == name)
            out << root;
        for (QQuickItem* c : root->childItems())
            collect(c, name, out);
    }
    // A missing model counts as no rows, so a step waiting for uploads simply goes on waiting.
    int uploadRows() const {
        auto* model = qobject_cast<QAbstractItemModel*>(
            service("mcVideosUploader")->property("uploadsModel").value<QObject*>());
        return model ? model->rowCount() : 0;
    }

    void plan() {
        cloudProjectStep(QStringLiteral("CloudDemo"), 6);
        step(
            QStringLiteral("project window"), [this] { return title() == projectTitle("CloudDemo"); },
            [this] { addTake(QStringLiteral("Walk"), QStringLiteral("Action"), m_videos); });
        step(
            QStringLiteral("videos imported"), [this] { return videosIn(0, m_ids.size()); },
            [this] {
                line(QStringLiteral("OK %1 videos in the project").arg(m_ids.size()));
                // The title in the menu bar is identified by the menu it opens, not by its label.
                QQuickItem* file = findItem(window()->contentItem(), [](QQuickItem* i) {
                    auto* menu = i->property("menu").value<QObject*>();
                    return menu && menu->objectName() == QLatin1String("fileMenu");
                });
                check(file, QStringLiteral("the File menu's title found"));
                if (file)
                    markCentre(QStringLiteral("file_xy"), file);
                // Written after file_xy, so the position is already there when the script sees
                // this mark.
                mark(QStringLiteral("ready-for-login"));
            },
            60000);
        // The script's click opens the menu. Both conditions are needed, since the action below
        // uses the entry without a null check.
        step(
            QStringLiteral("File menu open"),
            [this] { return isOpen("fileMenu") && menuItemOf("loginAction"); },
            [this] {
                QQuickItem* login = menuItemOf("loginAction");
                // The property holds the raw text, in which the ampersand marks the keyboard
                // shortcut, so it is part of the comparison.
                check(login->property("text").toString() == QLatin1String("&Login"),
                      QStringLiteral("the menu offers %1").arg(login->property("text").toString()));
                markCentre(QStringLiteral("login_xy"), login);
            },
            60000);
        step(
            QStringLiteral("sign-in dialog counting down"),
            [this] { return obj("authDialog") && obj("authDialog")->property("opened").toBool(); },
            [this] { line(QStringLiteral("OK %1").arg(obj("authDialog")->property("message").toString())); },
            30000);
        step(
            QStringLiteral("sign-in succeeded"),
            [this] {
                // The button alone is not enough: the message must match word for word, so another
                // outcome that also shows OK does not pass this step.
                auto* ok = qobject_cast<QQuickItem*>(obj("authOkButton"));
                return ok && ok->isVisible() &&
                       obj("authDialog")->property("message").toString() ==
                           QLatin1String("Authentication successful!");
            },
            [this] { line(QStringLiteral("OK the dialog says the sign-in succeeded")); }, 60000);
        // OK and the account button turn visible together; the dialog's row places them at its next
        // layout pass, so OK's place is read once that has happened, not at the change itself.
        pause(600);
        step(
            QStringLiteral("OK placed"), [] { return true; },
            [this] { markCentre(QStringLiteral("ok_xy"), qobject_cast<QQuickItem*>(obj("authOkButton"))); });
        step(
            QStringLiteral("signed in"),
            [this] { return service("mcCloudService")->property("isAuthorized").toBool(); },
            [this] {
                line(QStringLiteral("OK signed in as %1")
                         .arg(service("mcCloudService")->property("userName").toString()));
            },
            90000);
        // The script's click on OK closes the dialog, and the step waits until the object can no
        // longer be found, not merely until it is hidden. The account button is then no longer
        // covered when its position is given out.
        step(
            QStringLiteral("sign-in dialog closed"), [this] { return !obj("authDialog"); },
            [this] {
                // The status bar's button (the new-project dialog has one too, hidden).
                QQuickItem* account = findItem(window()->contentItem(), [](QQuickItem* i) {
                    return i->objectName() == QLatin1String("accountButton");
                });
                check(account, QStringLiteral("the account button in the status bar"));
                if (account)
                    markCentre(QStringLiteral("account_xy"), account);
            },
            60000);
        // Here the marks folder works in the other direction: the script creates "go" and the
        // driver waits for it. A "go" left from an earlier run would start the uploads at once.
        step(
            QStringLiteral("the script asks for the uploads"),
            [this] { return QFile::exists(QDir(m_marks).filePath(QStringLiteral("go"))); },
            [this] {
                // The uploader is given video ids, not file paths, so the videos must already have
                // been imported.
                QMetaObject::invokeMethod(service("mcVideosUploader"), "uploadVideos",
                                          Q_ARG(QStringList, m_ids));
            },
            60000);
        // Two rows are enough to go on, even if more videos were given. This step also guards the
        // later wait for zero active uploads, which could otherwise hold before any upload had
        // begun.
        step(
            QStringLiteral("uploads listed"), [this] { return uploadRows() >= 2; },
            [this] { line(QStringLiteral("OK %1 uploads listed").arg(uploadRows())); }, 30000);
        pause(800);
        step(
            QStringLiteral("uploads shown"), [] { return true; },
            [this] {
                // The picture is taken before the mark is left, so the script cannot move on and
                // change the window first.
                shot(QStringLiteral("uploads_running.png"));
                mark(QStringLiteral("uploading"));
            });
        step(
            QStringLiteral("uploads done"),
            [this] { return service("mcVideosUploader")->property("numActiveUploads").toInt() == 0; },
            [this] {
                // No active uploads only means that they have ended, not that they succeeded, so
                // each video's own status is checked.
                for (const QString& id : m_ids) {
                    QObject* v = nullptr;
                    QMetaObject::invokeMethod(service("mcVideoManager"), "getVideo",
                                              QGenericReturnArgument("McTakeVideo*", &v), Q_ARG(QString, id));
                    check(v && v->property("uploadStatus").toString() == QLatin1String("Cloud"),
                          QStringLiteral("%1 is in the cloud").arg(id));
                }
                // The gallery's squares follow the uploads as they end, without a new project load.
                QList<QQuickItem*> squares;
                collect(window()->contentItem(), QStringLiteral("uploadStatusSquare"), squares);
                // One visible square is expected for each video. Without this count, an empty list
                // would pass the colour loop below without a single check.
                check(squares.size() == m_ids.size(),
                      QStringLiteral("%1 upload squares in the gallery").arg(squares.size()));
                for (QQuickItem* sq : squares)
                    check(sq->property("color").value<QColor>() == QColor("green"),
                          QStringLiteral("an uploaded video's square is green: %1")
                              .arg(sq->property("color").value<QColor>().name()));
                // Signing out belongs to this action because the next step waits for its effect.
                QMetaObject::invokeMethod(service("mcCloudService"), "logout");
            },
            120000);
        // Signed out: the tool bar's "Process all Takes" says why it is off, with the sign-out ended.
        step(
            QStringLiteral("signed out"),
            [this] {
                QObject* cloud = service("mcCloudService");
                return !cloud->property("isAuthorized").toBool() && !cloud->property("isRunning").toBool();
            },
            [this] {
                QQuickItem* button = findItem(window()->contentItem(), [](QQuickItem* i) {
                    return i->objectName() == QLatin1String("processAllButton");
                });
                // The tip is searched for inside the button only, as other controls may have one
                // of the same name. A missing button or a hidden tip gives an empty text, which
                // fails the check below.
                QQuickItem* tip = findItem(button, [](QQuickItem* i) {
                    return i->objectName() == QLatin1String("hoverTip");
                });
                const QString text = tip ? tip->property("text").toString() : QString();
                check(text == QLatin1String("Login to cloud service is required to process takes."),
                      QStringLiteral("Process all Takes says why it is off: '%1'").arg(text));
            },
            30000);
        // The close is queued so that this action returns first and the closing dialog is handled
        // by the next step.
        step(
            QStringLiteral("close the window"), [] { return true; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                // Reaching the closing dialog is the end of the scenario; the flag is set only
                // here, after every earlier step has run.
                m_done = true;
            });
    }
};

// The processing scenario: the calibration take must finish before the action take, and both are
// started by the script's one click on the tool bar. The driver follows their status by take name
// and leaves a mark at each stage.
class CloudRunsDriver : public CloudDriverBase {
public:
    CloudRunsDriver() {
        plan();
        start();
    }

private:
    // The project looks takes up by id, so the name is first turned into its takeId. Null means no
    // open project or no such take.
    QObject* take(const QString& name) const {
        QObject* project = service("mcProjectManager")->property("project").value<QObject*>();
        QObject* t = nullptr;
        if (project)
            QMetaObject::invokeMethod(project, "getTake", QGenericReturnArgument("McTake*", &t),
                                      Q_ARG(QString, takeValue(name, "takeId").toString()));
        return t;
    }
    // Searched anew on each call, so no step holds a pointer to an item that QML may have
    // replaced.
    QQuickItem* processAll() const {
        return findItem(window()->contentItem(),
                        [](QQuickItem* i) { return i->objectName() == QLatin1String("processAllButton"); });
    }

    void plan() {
        cloudProjectStep(QStringLiteral("CloudRuns"), 2);
        step(
            QStringLiteral("project window"), [this] { return title() == projectTitle("CloudRuns"); },
            [this] { addTake(QStringLiteral("Calib"), QStringLiteral("Extrinsic"), m_videos.mid(0, 2)); });
        // The second take is added only when the first two videos are in, so the imports do not
        // overlap and loading "Walk" does not disturb that of "Calib". mid(2, 2) picks the third
        // and fourth files.
        step(
            QStringLiteral("calibration videos imported"), [this] { return videosIn(0, 2); },
            [this] { addTake(QStringLiteral("Walk"), QStringLiteral("Action"), m_videos.mid(2, 2)); }, 60000);
        step(
            QStringLiteral("action videos imported"), [this] { return videosIn(2, 4); },
            [this] {
                QQuickItem* button = processAll();
                check(button && !button->isEnabled(),
                      QStringLiteral("Process all Takes is off while signed out"));
                if (button)
                    markCentre(QStringLiteral("process_xy"), button);
                mark(QStringLiteral("hover-signed-out"));
            },
            60000);
        // The script hovers while the button is still off, so sign-in may begin only after its
        // "hovered" file appears. It is started directly on the service here, without the File
        // menu.
        step(
            QStringLiteral("the script hovered the button"),
            [this] { return QFile::exists(QDir(m_marks).filePath(QStringLiteral("hovered"))); },
            [this] { QMetaObject::invokeMethod(service("mcCloudService"), "startAuth", Q_ARG(int, 0)); },
            60000);
        step(
            QStringLiteral("signed in, processing available"),
            [this] {
                // Being signed in is not enough for the click to work: the service must be
                // available, the button enabled and the sign-in dialog gone, as it could take the
                // click instead.
                return service("mcTakeRunsManager")->property("serviceIsAvailable").toBool() &&
                       processAll() && processAll()->isEnabled() && !isOpen("authDialog");
            },
            [this] {
                markCentre(QStringLiteral("process_xy"), processAll());
                mark(QStringLiteral("ready-to-process"));
            },
            90000);
        step(
            QStringLiteral("calibration running, action waiting"),
            [this] { return status("Calib") == QLatin1String("Running"); },
            [this] {
                // Checked at the moment the calibration starts to run: the action take has been
                // queued by the same click but must not have started.
                check(status("Walk") == QLatin1String("Queued"),
                      QStringLiteral("the action take waits: %1").arg(status("Walk")));
                mark(QStringLiteral("calib-running"));
            },
            120000);
        step(
            QStringLiteral("calibration completed"),
            [this] { return status("Calib") == QLatin1String("Completed"); },
            [this] {
                // A completed status does not prove that the result was taken over, so the project
                // must also have an active calibration with a cloud volume id.
                QObject* project = service("mcProjectManager")->property("project").value<QObject*>();
                QObject* calib = project ? project->property("activeCalibration").value<QObject*>() : nullptr;
                check(calib && !calib->property("cloudVolumeId").toString().isEmpty(),
                      QStringLiteral("active calibration with the cloud volume %1")
                          .arg(calib ? calib->property("cloudVolumeId").toString() : QString()));
            },
            120000);
        step(
            QStringLiteral("action completed"),
            [this] { return status("Walk") == QLatin1String("Completed"); },
            [this] {
                QObject* walk = take(QStringLiteral("Walk"));
                QStringList glbs;
                // A missing take leaves the list empty, and the check below then fails instead of
                // the call being made on null.
                if (walk)
                    QMetaObject::invokeMethod(walk, "takeAction_GetTrackAnimGlbPaths",
                                              Q_RETURN_ARG(QStringList, glbs));
                check(!glbs.isEmpty(),
                      QStringLiteral("animation files in the take: %1").arg(glbs.join(u' ')));
                mark(QStringLiteral("completed"));
            },
            180000);
        pause(1500);
        // The window stays open until the script reports that its own screenshots are finished.
        step(
            QStringLiteral("close the window"),
            [this] { return QFile::exists(QDir(m_marks).filePath(QStringLiteral("shots-done"))); },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); }, 60000);
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }
};

// Any other value, or none, installs no driver, and the application runs as usual. Nothing here
// keeps a pointer to the driver or deletes it.
void installDriver() {
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("cloud-session"))
        new CloudDriver();
    else if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("cloud-runs"))
        new CloudRunsDriver();
}

} // namespace

// Qt calls the function while the application object is being constructed. No window exists yet,
// which is why the first step of each plan checks window() before anything else.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

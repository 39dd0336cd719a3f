// Drives the real application through synchronised playback as a new user meets it: a four-camera
// project is created, a folder with one take of four camera videos is imported, the take is loaded, and
// its cameras are played with the play button, paused with the space bar, seeked by a click on the
// timeline and stepped frame by frame with the right arrow key. The play bar's time and frame counters
// are checked at every stop. Loaded into the unchanged program with LD_PRELOAD.
//
// VORN_SMOKE_SCENARIO: "playback". VORN_IMPORT_FOLDER: the folder to import. VORN_SMOKE_REPORT and
// VORN_SMOKE_SHOTS as for the other drivers.
#include "WindowDriver.h"

#include <QAbstractItemModel>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <cmath>

namespace {

// Queues one fixed sequence of steps at construction and starts it; each step waits for a
// condition and then acts on the interface. Creation and import are driven through method calls
// and properties, while playback uses real mouse and key events. The results are read back from
// the play bar's properties and texts and from the player backend. Two fields carry values between
// steps: the time at the pause, and the frame before the first arrow key. The expected numbers
// suit a folder with exactly one valid take, six seconds and 180 frames long.
class PlaybackDriver : public WindowDriver {
public:
    // The plan only stores its steps, so start() has to follow it.
    PlaybackDriver() {
        m_folder = qEnvironmentVariable("VORN_IMPORT_FOLDER");
        if (m_scenario == QLatin1String("playback"))
            plan();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        start();
    }

private:
    // Backends are context properties of the QML root context, and the engine that owns it is
    // reached through an object of the window. The result is null while there is no window or no
    // such property, so waiting conditions test it.
    QObject* backend(const char* name) const {
        QQuickWindow* w = window();
        QQmlEngine* engine = nullptr;
        // Not every object under the window belongs to a QML engine, so the search goes on until
        // one does. If none does, the pointer ends as null.
        for (QObject* o : w ? w->findChildren<QObject*>() : QList<QObject*>())
            if ((engine = qmlEngine(o)))
                break;
        return engine ? engine->rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>()
                      : nullptr;
    }
    // A null object, or one that is not an item model, gives null.
    static QAbstractItemModel* model(QObject* o) { return qobject_cast<QAbstractItemModel*>(o); }
    // Delegates hang in the item tree, not the object tree: walk the visual children too.
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        // Depth first: a child's own name is tested before its descendants, and the first match
        // ends the search. The starting item itself is not tested and must not be null.
        for (QQuickItem* c : from->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QQuickItem* found = findItem(c, name))
                return found;
        }
        return nullptr;
    }
    // Tries the object tree first and then the visual tree from the window's content item, which
    // is where delegates such as the camera views are found.
    QQuickItem* item(const char* name) const {
        if (auto* found = qobject_cast<QQuickItem*>(obj(name)))
            return found;
        return window() ? findItem(window()->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    // A missing item gives an invalid value, which reads as false or 0, so a wait on it just
    // continues.
    QVariant itemProp(const char* name, const char* property) const {
        QQuickItem* i = item(name);
        return i ? i->property(property) : QVariant();
    }
    QString text(const char* name) const { return prop(name, "text").toString(); }
    // Gives 0 while the bar or the property is missing; the waits for a positive total or current
    // time then stay false.
    double barValue(const char* property) const { return prop("playControllerBar", property).toDouble(); }
    bool playing() const { return prop("playControllerBar", "isPlaying").toBool(); }
    // Also false when there is no player, so the waits combine it with a test of the time or frame
    // reached.
    bool seeking() const {
        QObject* p = backend("mcSyncMediaPlayer");
        return p && p->property("isSeeking").toBool();
    }

    // Clicks an item at a point given as fractions of its size, as the mouse would.
    void click(QQuickItem* target, double fx = 0.5, double fy = 0.5) {
        if (!target) {
            fail(QStringLiteral("nothing to click"));
            return;
        }
        const QPointF p = target->mapToScene(QPointF(target->width() * fx, target->height() * fy));
        // The pointer is moved there first, as a real one would be, so that hover handling sees it
        // before the press.
        QTest::mouseMove(window(), p.toPoint());
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
    }
    // Moves the pointer without pressing. The target must exist, since it is used without a test.
    void hover(QQuickItem* target, double fx, double fy) {
        const QPointF p = target->mapToScene(QPointF(target->width() * fx, target->height() * fy));
        QTest::mouseMove(window(), p.toPoint());
    }
    // The bar's counters: time text and frame number agree with its current time and frame step.
    void checkCounters(const QString& when) {
        const double t = barValue("currentTime");
        // Must not be 0, as the time is divided by it; the counters are therefore first checked
        // once the videos are loaded.
        const double step = barValue("frameStep");
        // Rounds to the nearest frame, because a frame's time is seldom an exact multiple in
        // floating point: 99.99 ms at 33.33 ms per frame could come out just below 3, and cutting
        // off would give frame 2.
        const long frame = std::lround(t / step);
        const QString expectFrame = QStringLiteral("%1").arg(frame, 7, 10, QLatin1Char('0'));
        // The time text is cut off, not rounded: 4567.8 ms becomes 4567, giving 0 minutes, 4
        // seconds and 56 hundredths, "00:04.56".
        const int ms = int(std::floor(t));
        const QString expectTime = QStringLiteral("%1:%2.%3")
                                       .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                                       .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
        check(text("currentTimeText") == expectTime && text("currentFrameText") == expectFrame,
              QStringLiteral("%1: %2 / %3 at %4 ms (%5 ms per frame)")
                  .arg(when, text("currentTimeText"), text("currentFrameText"))
                  .arg(t)
                  .arg(step, 0, 'f', 2));
    }

    void plan() {
        // This step and the next have empty actions; they only hold the sequence back until the
        // window and then its first dialog are there.
        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"), [this] { return isOpen("newProjectDialog"); }, [] {});
        createProjectSteps(QStringLiteral("PlayProject"), 4);
        // Emits the button's signal by name, so the button's position and size do not matter here.
        step(
            QStringLiteral("import button"), [this] { return obj("importTakesButton") != nullptr; },
            [this] { QMetaObject::invokeMethod(obj("importTakesButton"), "clicked"); });
        step(
            QStringLiteral("folder chooser open"),
            [this] { return prop("gImportSelectFolderDialog", "visible").toBool(); },
            [this] {
                QObject* chooser = obj("gImportSelectFolderDialog");
                const QUrl url = QUrl::fromLocalFile(m_folder);
                // Both folder properties are set before the dialog is accepted, and the pause in
                // between gives the chooser time to take them over.
                chooser->setProperty("currentFolder", url);
                chooser->setProperty("selectedFolder", url);
            });
        pause(500);
        step(
            QStringLiteral("choose the folder"), [] { return true; },
            [this] { QMetaObject::invokeMethod(obj("gImportSelectFolderDialog"), "accept"); });
        // The listing must have ended and found exactly one valid take; an empty list that is not
        // being filled does not pass. The backend is tested before its model is read.
        step(
            QStringLiteral("candidates listed"),
            [this] {
                QObject* b = backend("mcImportTakesBackend");
                return isOpen("gImportFolderDialog") && b && !b->property("isTakesListing").toBool() &&
                       model(qvariant_cast<QObject*>(b->property("validTakesModel")))->rowCount() == 1;
            },
            [this] { QMetaObject::invokeMethod(child("gImportFolderDialog", "importAllButton"), "clicked"); },
            60000);
        // The new row alone does not count as the end of the import; the progress dialog must have
        // closed too.
        step(
            QStringLiteral("imported"),
            [this] {
                QAbstractItemModel* takes = model(backend("mcTakeListModel"));
                return takes && takes->rowCount() == 1 && !isOpen("gProgressDialog");
            },
            [this] { QMetaObject::invokeMethod(obj("gImportFolderDialog"), "close"); }, 120000);
        step(
            QStringLiteral("dialog closed"), [this] { return !isOpen("gImportFolderDialog"); },
            [this] {
                QAbstractItemModel* takes = model(backend("mcTakeListModel"));
                // The role table maps numbers to names, so the number is found by searching for
                // the name; -1 stands for a role the model does not have.
                const int role = takes->roleNames().key("takeId", -1);
                // Functions written in QML take their arguments as QVariant when called by name,
                // hence the explicit type.
                QMetaObject::invokeMethod(obj("takesPane"), "selectTake",
                                          Q_ARG(QVariant, takes->data(takes->index(0, 0), role)));
            });
        pause(3000);
        // Checks nothing. It logs how far loading has come, with -1 for a missing player or model,
        // so that a timeout of the next step can be understood.
        step(
            QStringLiteral("state"), [] { return true; },
            [this] {
                QObject* player = backend("mcSyncMediaPlayer");
                QAbstractItemModel* views = model(backend("mcCameraViewsModel"));
                line(QStringLiteral("INFO sources %1 views %2 active %3 total %4 grid %5 loaded %6")
                         .arg(player ? player->property("numVideoSources").toInt() : -1)
                         .arg(views ? views->rowCount() : -1)
                         .arg(prop("playControllerBar", "isActive").toBool())
                         .arg(barValue("totalTime"))
                         .arg(obj("cameraGrid") != nullptr)
                         .arg(itemProp("cameraViewport_cam01", "videoIsLoaded").toBool()));
            });
        // The first and the last camera must both report a loaded video, and the bar must be
        // active with a known length, before layout and counters are read.
        step(
            QStringLiteral("four cameras shown"),
            [this] {
                QObject* player = backend("mcSyncMediaPlayer");
                return player && player->property("numVideoSources").toInt() == 4 &&
                       prop("playControllerBar", "isActive").toBool() && barValue("totalTime") > 0 &&
                       itemProp("cameraViewport_cam04", "videoIsLoaded").toBool() &&
                       itemProp("cameraViewport_cam01", "videoIsLoaded").toBool();
            },
            [this] {
                QAbstractItemModel* views = model(backend("mcCameraViewsModel"));
                check(views && views->rowCount() == 4, QStringLiteral("four camera views"));
                auto* a = item("cameraViewport_cam01");
                auto* d = item("cameraViewport_cam04");
                // Equal widths with the fourth view lower than the first rule out a layout of four
                // views in a single row.
                check(a && d && a->width() == d->width() && d->y() > a->y(),
                      QStringLiteral("two by two grid: %1x%2 cells")
                          .arg(a ? a->width() : 0)
                          .arg(a ? a->height() : 0));
                // Six seconds over 180 frames make 33.33 ms per frame, the basis of the step and
                // seek checks further down.
                check(text("totalTimeText") == QLatin1String("00:06.00") &&
                          text("totalFrameText") == QLatin1String("0000180"),
                      QStringLiteral("total %1 / %2").arg(text("totalTimeText"), text("totalFrameText")));
                checkCounters(QStringLiteral("loaded"));
            },
            60000);
        pause(800);
        step(
            QStringLiteral("loaded shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("playback_loaded.png"));
                // Without a window manager nothing activates the window; the keys below are the
                // window's shortcuts, which a user's click into the window would make active.
                window()->requestActivate();
                click(item("playPauseButton"));
            });
        // A time beyond 1500 ms shows that playback really advances. The window must be active
        // too, or the space key would not reach its shortcut.
        step(
            QStringLiteral("playing"),
            [this] { return playing() && barValue("currentTime") > 1500 && window()->isActive(); },
            [this] {
                shot(QStringLiteral("playback_playing.png"));
                check(true, QStringLiteral("plays: %1").arg(text("currentTimeText")));
                QTest::keyClick(window(), Qt::Key_Space);
            });
        step(
            QStringLiteral("paused by the space bar"), [this] { return !playing(); },
            [this] {
                // Kept for the comparison after the 600 ms pause. That comparison is exact, since
                // a time that stands still is the same stored value.
                m_pausedAt = barValue("currentTime");
                checkCounters(QStringLiteral("paused"));
            });
        pause(600);
        step(
            QStringLiteral("still paused"), [] { return true; },
            [this] {
                check(barValue("currentTime") == m_pausedAt, QStringLiteral("the time stands while paused"));
                shot(QStringLiteral("playback_paused.png"));
                // Three quarters of 6000 ms is 4500 ms, so the tip has to begin with "00:04."; the
                // hundredths are left open because the pointer lands on whole pixels.
                hover(item("timeline"), 0.75, 0.5);
            });
        pause(400);
        step(
            QStringLiteral("hover tip"), [this] { return prop("playControllerBar", "tipShown").toBool(); },
            [this] {
                check(prop("playControllerBar", "tipText").toString().startsWith(QLatin1String("00:04.")),
                      QStringLiteral("tip: %1").arg(prop("playControllerBar", "tipText").toString()));
                shot(QStringLiteral("playback_hover.png"));
                click(item("timeline"), 0.75, 0.5);
            });
        // The tolerance of 60 ms is less than two frames and allows for the pixel position of the
        // click and for landing on a frame.
        step(
            QStringLiteral("seeked"),
            [this] { return !seeking() && std::abs(barValue("currentTime") - 4500) < 60; },
            [this] { checkCounters(QStringLiteral("seeked to three quarters")); });
        pause(500);
        step(
            QStringLiteral("seeked shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("playback_seeked.png"));
                // Reference for the three key steps, which expect one frame more, two more, and
                // one more again after the left arrow.
                m_frameBefore = text("currentFrameText").toInt();
                QTest::keyClick(window(), Qt::Key_Right);
            });
        // Each key is sent only after the previous seek has ended and the counter has moved by
        // exactly one, so no two steps overlap.
        step(
            QStringLiteral("one step"),
            [this] { return !seeking() && text("currentFrameText").toInt() == m_frameBefore + 1; },
            [this] { QTest::keyClick(window(), Qt::Key_Right); });
        step(
            QStringLiteral("two steps"),
            [this] { return !seeking() && text("currentFrameText").toInt() == m_frameBefore + 2; },
            [this] { QTest::keyClick(window(), Qt::Key_Left); });
        step(
            QStringLiteral("a step back"),
            [this] { return !seeking() && text("currentFrameText").toInt() == m_frameBefore + 1; },
            [this] {
                checkCounters(QStringLiteral("stepped"));
                check(!playing(), QStringLiteral("steps keep it paused"));
            });
        pause(500);
        step(
            QStringLiteral("stepped shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("playback_stepped.png"));
                QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    QString m_folder;
    // Negative until the pause is recorded, a value that no playback time has.
    double m_pausedAt = -1;
    int m_frameBefore = 0;
};

// Any other scenario, or none, creates no driver, so the program then runs undisturbed.
void installDriver() {
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("playback"))
        new PlaybackDriver(); // lives as long as the process
}

} // namespace

// Runs during construction of the application object, before there is a window, so the first step
// waits for one.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

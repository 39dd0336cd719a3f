// Drives the 3D results in the real application: the processed demonstration project is opened, the
// action take "walk" is loaded, and its animated figure is looked at over the camera views and in the
// free 3D view at two times of the videos. For the overlay check, a marker of a colour found nowhere
// else is put on the figure's root joint, cam01's video is hidden, and the marker's pixels in cam01's
// overlay are reported ("ROOT camera timestampMs x y overlayWidth overlayHeight"), for the test's own
// projection of the root through that camera's calibration. Loaded into the unchanged program with
// LD_PRELOAD (see WindowDriver.h).
//
// VORN_SMOKE_SCENARIO: "scene3d".
#include "WindowDriver.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVector3D>

#include <cmath>

namespace {

// Works through a queue of steps, each waiting for a condition before it acts, that loads the take
// "walk", marks the root joint of its figure and examines the result at two times. For each time,
// seekSteps() moves the player and compares the figure's timeline with it, then shotsAt() takes
// the pictures and measures the marker. Both share the marker and leave the window in the camera
// views with the figures shown, which the next round relies on. The take changes come last,
// because the marker belongs to a node of the figure loaded first. Lookups go through the scene,
// the backend and item names at the moment a step runs, since views are replaced during the run.
class Scene3dDriver : public WindowDriver {
public:
    Scene3dDriver() {
        plan();
        start();
    }

private:
    QQuickItem* item(const char* name) const { return findItem(root(), QString::fromLatin1(name)); }
    QObject* scene() const { return obj("mcScene"); }
    QList<QObject*> loaders() const {
        QList<QObject*> out;
        // Without a scene the list stays empty, and entries that do not hold an object are left
        // out, so callers can use the pointers without testing them.
        if (QObject* s = scene())
            for (const QVariant& v : qvariant_cast<QVariantList>(s->property("animationLoaders")))
                if (QObject* o = qvariant_cast<QObject*>(v))
                    out << o;
        return out;
    }
    // Every loader has loaded and found its timeline.
    bool animationsReady() const {
        const QList<QObject*> all = loaders();
        // An empty list counts as not ready; otherwise the loop would pass at once, before the
        // scene has made any loader.
        if (all.isEmpty())
            return false;
        for (QObject* l : all)
            if (!qvariant_cast<QObject*>(l->property("timeline")))
                return false;
        return true;
    }
    int timestamp() const {
        // Without a player the result is -1, which lies outside the tolerance of both seek
        // targets.
        QObject* p = backend("mcSyncMediaPlayer");
        return p ? p->property("timestampMs").toInt() : -1;
    }
    bool seeking() const {
        QObject* p = backend("mcSyncMediaPlayer");
        // A missing player counts as seeking, so steps that wait for the end of a seek keep
        // waiting until there is one.
        return !p || p->property("isSeeking").toBool();
    }
    QString takeIdOf(const QString& name) const {
        QAbstractItemModel* m = qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"));
        // The two columns come from the same model, so equal positions belong to the same take.
        // With two takes of one name the first wins, and an unknown name gives an empty id.
        const QStringList names = column(m, "takeName");
        const QStringList ids = column(m, "takeId");
        const int i = names.indexOf(name);
        return i >= 0 ? ids.value(i) : QString();
    }
    void click(QQuickItem* i, const QString& what) {
        // The click is sent to a position in the window and not to the item, so with a hidden item
        // it would land on whatever else lies there.
        if (!i || !i->isVisible()) {
            fail(QStringLiteral("cannot click ") + what);
            return;
        }
        const QPointF p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, p.toPoint());
        line(QStringLiteral("OK clicked ") + what);
    }

    // Every model of every loaded animation, e.g. to hide the figures so that only the marker is drawn.
    static void collectModels(QObject* o, QList<QObject*>& out) {
        // Compares the start of the name because a model with properties or bindings added in QML
        // can carry a generated suffix, as in "QQuick3DModel_QML_12".
        if (QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("QQuick3DModel")))
            out << o;
        for (QObject* c : o->children())
            collectModels(c, out);
    }
    void setFiguresVisible(bool on) {
        for (QObject* l : loaders()) {
            QObject* figure = qvariant_cast<QObject*>(l->property("item"));
            QList<QObject*> models;
            if (figure)
                collectModels(figure, models);
            for (QObject* m : models)
                if (m != m_marker)
                    m->setProperty("visible", on);
        }
    }

    // A bright unlit sphere on the first figure's root joint (its node "actor1_Hips").
    bool addMarker() {
        const QList<QObject*> all = loaders();
        QObject* figure = all.isEmpty() ? nullptr : qvariant_cast<QObject*>(all.first()->property("item"));
        // The joint is looked up by its QML id in the figure's own context, where the ids of that
        // component are known.
        QQmlContext* ctx = figure ? qmlContext(figure) : nullptr;
        QObject* hips = ctx ? ctx->objectForName(QStringLiteral("actor1_Hips")) : nullptr;
        if (!hips) {
            fail(QStringLiteral("no node actor1_Hips in the loaded animation"));
            return false;
        }
        QQmlComponent c(engine());
        // The built-in sphere is 100 units across, so the scale makes it 0.12 units in the joint's
        // space. Without lighting the colour does not depend on the lights or the pose, which the
        // colour test in reportRoot() relies on.
        c.setData("import QtQuick3D\n"
                  "Model { source: \"#Sphere\"; scale: Qt.vector3d(0.0012, 0.0012, 0.0012)\n"
                  "        materials: DefaultMaterial { diffuseColor: \"#ff00ff\";"
                  " lighting: DefaultMaterial.NoLighting } }\n",
                  QUrl());
        m_marker = c.create(ctx);
        if (!m_marker) {
            fail(QStringLiteral("marker not made: ") + c.errorString());
            return false;
        }
        // The two parents do different things. The QObject parent owns the marker and deletes it
        // with the joint; the "parent" property places it in the 3D scene, so that it is drawn and
        // moves with the joint.
        m_marker->setParent(hips);
        m_marker->setProperty("parent", QVariant::fromValue(hips));
        return true;
    }

    // The marker's pixels in cam01's overlay: their centre, in the overlay's own pixels.
    void reportRoot(const QString& when) {
        auto* overlay = qobject_cast<QQuickItem*>(item("overlay3D_cam01"));
        if (!overlay) {
            fail(QStringLiteral("no 3D overlay for cam01"));
            return;
        }
        // The grabbed image is measured in device pixels, while item positions and sizes are in
        // logical ones.
        const QImage img = window()->grabWindow();
        const QPointF o = overlay->mapToScene(QPointF(0, 0));
        const qreal dpr = window()->devicePixelRatio();
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = int(o.y()); y < int(o.y() + overlay->height()); ++y)
            for (int x = int(o.x()); x < int(o.x() + overlay->width()); ++x) {
                // Takes one sample per logical pixel: with a ratio of 2, the position x 150 is
                // read from image column 300.
                const QColor c = img.pixelColor(int(x * dpr), int(y * dpr));
                // The margins admit a somewhat blended magenta such as 230, 40, 230, while pure
                // red, pure blue and white all fail.
                if (c.red() > 200 && c.green() < 80 && c.blue() > 200) {
                    // Half a pixel is added to get the pixel's centre, and the overlay's origin is
                    // taken off. With the overlay at x 100, a hit at x 150 counts as 50.5.
                    sx += x + 0.5 - o.x();
                    sy += y + 0.5 - o.y();
                    ++n;
                }
            }
        check(n >= 4, QStringLiteral("marker seen in cam01's overlay at %1 (%2 pixels)").arg(when).arg(n));
        // Too few pixels give no usable centre, and with none at all the averages below would
        // divide by zero.
        if (n < 4)
            return;
        // Reports the time stamp the player really has, not the one asked for, because the pose in
        // the picture belongs to that one. The averages of the hits are the marker's centre:
        // columns 10.5 and 11.5 hit equally often give 11.00.
        line(QStringLiteral("ROOT cam01 %1 %2 %3 %4 %5")
                 .arg(timestamp())
                 .arg(sx / n, 0, 'f', 2)
                 .arg(sy / n, 0, 'f', 2)
                 .arg(overlay->width(), 0, 'f', 2)
                 .arg(overlay->height(), 0, 'f', 2));
    }

    // Waits for an earlier seek to end, starts the new one, and then waits for its arrival before
    // anything is compared.
    void seekSteps(int ms, const QString& tag) {
        step(
            QStringLiteral("seek ") + tag, [this] { return !seeking(); },
            [this, ms] { QMetaObject::invokeMethod(backend("mcSyncMediaPlayer"), "seek", Q_ARG(int, ms)); });
        step(
            QStringLiteral("seeked ") + tag,
            [this, ms] { return !seeking() && std::abs(timestamp() - ms) < 150; },
            [this] {
                QObject* line0 = loaders().isEmpty()
                                     ? nullptr
                                     : qvariant_cast<QObject*>(loaders().first()->property("timeline"));
                const double frame = line0 ? line0->property("currentFrame").toDouble() : -1;
                const double offset =
                    loaders().isEmpty() ? 0 : loaders().first()->property("timeOffsetMs").toDouble();
                // The timeline counts in milliseconds, so at time stamp 1000 with an offset of 100
                // the figure must stand at 1100. A missing timeline gives -1 and fails.
                check(std::abs(frame - (timestamp() + offset)) < 1e-3,
                      QStringLiteral("the figure stands at %1 ms for the time stamp %2 ms")
                          .arg(frame)
                          .arg(timestamp()));
            },
            30000);
        pause(700);
    }

    // With the videos shown, the figures drawn and the marker hidden: the screens a user sees.
    void shotsAt(const QString& tag) {
        step(
            QStringLiteral("camera views shot ") + tag, [] { return true; },
            [this, tag] {
                m_marker->setProperty("visible", false);
                shot(QStringLiteral("scene3d_cameras_%1.png").arg(tag));
                // Only the marker over cam01, without its video.
                setFiguresVisible(false);
                // The marker sits at a joint inside the body, so it is shown while the figures are
                // hidden and cannot cover it.
                m_marker->setProperty("visible", true);
                QObject* views = backend("mcCameraViewsModel");
                QMetaObject::invokeMethod(views, "setCameraViewVisibility",
                                          Q_ARG(QString, QStringLiteral("cam01")), Q_ARG(bool, false));
            });
        // The changes become visible with a later frame, so the window is grabbed in a step of its
        // own after the delay.
        pause(700);
        step(
            QStringLiteral("root in the overlay ") + tag, [] { return true; },
            [this, tag] {
                reportRoot(tag);
                shot(QStringLiteral("scene3d_marker_%1.png").arg(tag));
                // The overlay's special state is undone before the free view is opened, so that
                // its picture shows the figure without the marker and the next round starts with
                // cam01 visible.
                setFiguresVisible(true);
                m_marker->setProperty("visible", false);
                QObject* views = backend("mcCameraViewsModel");
                QMetaObject::invokeMethod(views, "setCameraViewVisibility",
                                          Q_ARG(QString, QStringLiteral("cam01")), Q_ARG(bool, true));
                click(item("view3DButton"), QStringLiteral("3D view"));
            });
        pause(700);
        step(
            QStringLiteral("free 3D view shot ") + tag, [this] { return item("free3DView") != nullptr; },
            [this, tag] {
                shot(QStringLiteral("scene3d_free_%1.png").arg(tag));
                // The camera movement is tried in the first round. In the second, the condition of
                // the next step holds at once.
                if (tag == QLatin1String("1s")) {
                    // A click into the view gives the controller the keys; W moves the camera forward,
                    // towards the origin it looks at.
                    click(item("free3DController"), QStringLiteral("free 3D view"));
                    // Measured before the key goes down, so the next step compares with the
                    // starting point.
                    m_cameraDistance = cameraDistance();
                    // The key stays down across steps, since the camera needs time to travel; the
                    // next step releases it.
                    QTest::keyPress(window(), Qt::Key_W);
                }
            });
        step(
            QStringLiteral("camera moved by W ") + tag,
            [this, tag] { return tag != QLatin1String("1s") || cameraDistance() < m_cameraDistance - 0.3; },
            [this, tag] {
                if (tag == QLatin1String("1s")) {
                    // Released before the view changes, so the key is not still held in the camera
                    // views.
                    QTest::keyRelease(window(), Qt::Key_W);
                    check(true, QStringLiteral("W moved the camera from %1 to %2 from the origin")
                                    .arg(m_cameraDistance)
                                    .arg(cameraDistance()));
                }
                click(item("view2DButton"), QStringLiteral("2D view"));
            });
        // The camera views must be back before the next seek or take change, which work with their
        // items.
        step(
            QStringLiteral("camera views again ") + tag, [this] { return item("cameraGrid") != nullptr; },
            [] {});
    }

    QString activeTakeId() const {
        QObject* m = backend("mcProjectManager");
        QObject* take = m ? qvariant_cast<QObject*>(m->property("activeTake")) : nullptr;
        return take ? take->property("takeId").toString() : QString();
    }
    bool camerasLoaded() const {
        // Two of the four cameras are asked as a sample for the whole grid.
        return itemProp("cameraViewport_cam01", "videoIsLoaded").toBool() &&
               itemProp("cameraViewport_cam04", "videoIsLoaded").toBool();
    }
    // Back and forth between the calibration take and "walk": each change tears down the camera views
    // with their 3D overlays and makes new ones, which import the shared scene again; the free 3D view
    // is shown in between so that it imports the scene as well.
    void takeSwitches(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            // Starts with the calibration take because "walk" is loaded at that point, so even the
            // first round is a real change. Six rounds end on "walk" again.
            const QString name = i % 2 ? QStringLiteral("walk") : QStringLiteral("calibration");
            step(
                QStringLiteral("load take ") + name, [] { return true; },
                [this, name] {
                    // The id is looked up when the step runs. While the steps are being queued the
                    // project is not open yet, and the list could not supply it.
                    QMetaObject::invokeMethod(backend("mcProjectManager"), "loadTake",
                                              Q_ARG(QString, takeIdOf(name)));
                });
            step(
                QStringLiteral("cameras of ") + name + QStringLiteral(" loaded"),
                [this, name] {
                    // The active take is compared as well, because the cameras of the previous
                    // take could still report loaded videos right after the request. Animations
                    // are asked for with "walk" alone, as animationsReady() is false without
                    // loaders.
                    return activeTakeId() == takeIdOf(name) && camerasLoaded() &&
                           (name != QLatin1String("walk") || animationsReady());
                },
                [this, i] {
                    if (i == 2)
                        click(item("view3DButton"), QStringLiteral("3D view"));
                },
                60000);
            // Evaluated while queuing, whereas the same test in the action above runs later. Both
            // must name the same round, or the wait for the free view would not follow the click
            // that opens it.
            if (i == 2) {
                step(
                    QStringLiteral("free 3D view between takes"),
                    [this] { return item("free3DView") != nullptr; },
                    [this] { click(item("view2DButton"), QStringLiteral("2D view")); });
                step(
                    QStringLiteral("camera views after the free view"),
                    [this] { return item("cameraGrid") != nullptr; }, [] {});
            }
        }
        step(
            QStringLiteral("take switches"), [] { return true; },
            [this, rounds] {
                check(true, QStringLiteral("%1 take changes with the 3D overlays shown").arg(rounds));
            });
    }

    void plan() {
        openRecentProject(QStringLiteral("Demo"));
        step(
            QStringLiteral("calibrated cameras in the scene"),
            [this] {
                // The id of "walk" is part of the condition because the action below loads the
                // take by it.
                return !isOpen("globalWarningDialog") && scene() &&
                       qvariant_cast<QVariantList>(scene()->property("calibCameraNodes")).size() == 4 &&
                       !takeIdOf(QStringLiteral("walk")).isEmpty();
            },
            [this] {
                QObject* axes = scene()->findChild<QObject*>(QStringLiteral("sceneAxes"));
                check(axes && axes->property("visible").toBool(), QStringLiteral("world axes shown"));
                QObject* area = scene()->findChild<QObject*>(QStringLiteral("sceneCaptureArea"));
                const int parts = area ? qvariant_cast<QVariantList>(area->property("parts")).size() : -1;
                check(parts == 8,
                      QStringLiteral("capture area of four edges and four corners (%1 parts)").arg(parts));
                QMetaObject::invokeMethod(backend("mcProjectManager"), "loadTake",
                                          Q_ARG(QString, takeIdOf(QStringLiteral("walk"))));
            },
            60000);
        step(
            QStringLiteral("videos and animations loaded"),
            [this] {
                return animationsReady() && prop("playControllerBar", "isActive").toBool() &&
                       itemProp("cameraViewport_cam01", "videoIsLoaded").toBool() &&
                       itemProp("cameraViewport_cam04", "videoIsLoaded").toBool();
            },
            [this] {
                // Needs no test for an empty list, since animationsReady() in the condition
                // requires at least one loader.
                QObject* first = loaders().first();
                check(std::abs(first->property("timeOffsetMs").toDouble() - 100) < 1e-6,
                      QStringLiteral("one frame of 10 fps ahead: %1 ms")
                          .arg(first->property("timeOffsetMs").toDouble()));
                check(first->property("visible").toBool(), QStringLiteral("the figure is shown"));
                line(QStringLiteral("INFO %1 animations").arg(loaders().size()));
                // Placed once the figure is loaded, as its joint does not exist earlier, and
                // before the first shotsAt() step, which uses the marker without testing it.
                addMarker();
            },
            120000);
        seekSteps(1000, QStringLiteral("1s"));
        shotsAt(QStringLiteral("1s"));
        seekSteps(3000, QStringLiteral("3s"));
        shotsAt(QStringLiteral("3s"));
        // Queued after the last use of the marker, which is valid only as long as the figure it
        // was put on.
        takeSwitches(6);
        // The close is queued so that this step can return before the window reacts and asks in
        // its closing dialog.
        step(
            QStringLiteral("close"), [] { return true; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    QVariant itemProp(const char* name, const char* property) const {
        QQuickItem* i = item(name);
        return i ? i->property(property) : QVariant();
    }

    double cameraDistance() const {
        // The length of the position is the distance from the origin, which the camera looks at,
        // so moving forward makes it smaller.
        QObject* camera = obj("free3DCamera");
        return camera ? camera->property("position").value<QVector3D>().length() : -1;
    }

    // Not owned here: the hips node deletes it, and the pointer is not reset when that happens.
    QObject* m_marker = nullptr;
    double m_cameraDistance = 0;
};

void installDriver() {
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("scene3d"))
        new Scene3dDriver(); // lives as long as the process
}

} // namespace

// Runs during construction of the application object, when there is neither a window nor a backend
// to ask; the first steps wait for them.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

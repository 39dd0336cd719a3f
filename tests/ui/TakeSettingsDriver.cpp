// Drives the take settings as a new user goes through them, in the real application on the
// demonstration project with the stand-in engine: the clap and sequence windows and the subject height of
// the calibration take, a new actor profile linked to the action take "walk", every take processed (the
// panel of a queued or running take is off), the measured profile used by a track configuration of
// "jump" and its box drawn in two camera views. The second start finds every value again, at the
// window's minimum size. Loaded into the unchanged program with LD_PRELOAD (see WindowDriver.h).
//
// VORN_SMOKE_SCENARIO: "settings" (the edits and the processing) or "reopen" (the values found again).
#include "WindowDriver.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Plays one of two scripts against the running window, each a list of steps that pair a condition
// to wait for with an action. The plans look objects up by name when a step runs, send mouse and
// key events, then compare what the panel, the backend objects and the camera views report.
// Lookups give null, -1 or an invalid colour while something is absent, so a condition can be
// asked repeatedly during loading. The "reopen" script checks values that the "settings" script
// left in the Demo project, so it has to run second. Both end at the closing dialog.
class TakeSettingsDriver : public WindowDriver {
public:
    // The plan is put together before start() is called, so the order of the calls in the plan
    // functions is the order of the script. An unknown scenario adds no steps of its own and is
    // reported through fail, after which start() still runs.
    TakeSettingsDriver() {
        if (m_scenario == QLatin1String("settings"))
            planSettings();
        else if (m_scenario == QLatin1String("reopen"))
            planReopen();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        start();
    }

private:
    // --- what the window shows ---------------------------------------------------------------------

    QObject* activeTake() const {
        // The active take is asked for anew on each call and not kept, because the script switches
        // between calibration, walk and jump. Null means that there is no project manager yet or
        // no take is active, and the getters below pass that on as null or an empty name.
        QObject* pm = backend("mcProjectManager");
        return pm ? qvariant_cast<QObject*>(pm->property("activeTake")) : nullptr;
    }
    QString activeTakeName() const {
        QObject* t = activeTake();
        return t ? t->property("takeName").toString() : QString();
    }
    QObject* actionSettings() const {
        QObject* t = activeTake();
        return t ? qvariant_cast<QObject*>(t->property("settingsAction")) : nullptr;
    }
    QObject* extrinsicSettings() const {
        QObject* t = activeTake();
        return t ? qvariant_cast<QObject*>(t->property("settingsExtrinsic")) : nullptr;
    }

    QQuickItem* pane() const { return findItem(root(), QStringLiteral("takeSettingsPane")); }
    // An item by the path of object names below the settings pane.
    QQuickItem* inPane(const QStringList& path) const {
        // Each name is searched below the item found for the one before it. The time boxes need
        // this: "secondTimeBox" exists under both "clapPair" and "sequencePair", and only the
        // outer name tells which one is meant.
        QQuickItem* i = pane();
        for (const QString& name : path)
            i = findItem(i, name);
        return i;
    }
    QQuickItem* timeBox(const char* pair, const char* box) const {
        return inPane({QString::fromLatin1(pair), QString::fromLatin1(box)});
    }
    // Reads the value through the box's own QML function, whose result arrives as a QVariant. A
    // missing box gives -1, which none of the expected times equals, so a check on it fails
    // instead of matching by accident.
    int timeBoxSeconds(const char* pair, const char* box) const {
        QQuickItem* b = timeBox(pair, box);
        if (!b)
            return -1;
        QVariant v;
        QMetaObject::invokeMethod(b, "getTotalSeconds", Q_RETURN_ARG(QVariant, v));
        return v.toInt();
    }
    bool panelShown(const char* name) const {
        QQuickItem* p = inPane({QString::fromLatin1(name)});
        return p && p->isVisible() && p->width() > 0;
    }
    // Visible and enabled are the effective states in Qt Quick, so a hidden or disabled parent
    // counts as well. The width is asked for too, because an item can exist and be visible before
    // the layout has given it any size, and a click would then have no area to hit.
    static bool usable(QQuickItem* i) { return i && i->isVisible() && i->isEnabled() && i->width() > 0; }

    // The first visible item, under `from`, whose text is `text` (popup entries have no names).
    static QQuickItem* findByText(QQuickItem* from, const QString& text) {
        if (!from)
            return nullptr;
        // Depth first, and a hidden child is skipped with all that is below it, so entries of a
        // closed popup are not found. The delegate test matters because the label inside an entry
        // carries the same text as the entry. The item `from` itself is not tested.
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible())
                continue;
            if (c->property("text").toString() == text && c->inherits("QQuickItemDelegate"))
                return c;
            if (QQuickItem* found = findByText(c, text))
                return found;
        }
        return nullptr;
    }

    // --- what the user does ---------------------------------------------------------------------

    // Scrolls the settings (as a user does with the wheel) until the item is in view.
    void ensureVisible(QQuickItem* i) const {
        // Items outside the settings flickable, such as take rows and camera views, are left where
        // they are by the ancestor test below.
        QQuickItem* flick = findItem(root(), QStringLiteral("takeSettingsFlick"));
        QQuickItem* content = flick ? qvariant_cast<QQuickItem*>(flick->property("contentItem")) : nullptr;
        if (!i || !content || !content->isAncestorOf(i))
            return;
        // The position is taken in content coordinates, the same system as contentY, so it does
        // not depend on the current scroll. With a view 400 high at contentY 0, an item at y 500
        // with height 30 ends at 530, beyond 400, and contentY becomes 130: the item then sits at
        // the lower edge. An item above the view is brought to the upper edge instead.
        const qreal y = i->mapToItem(content, QPointF(0, 0)).y();
        const qreal top = flick->property("contentY").toReal();
        if (y < top)
            flick->setProperty("contentY", y);
        else if (y + i->height() > top + flick->height())
            flick->setProperty("contentY", y + i->height() - flick->height());
    }
    // Gives a point in window coordinates from fractions of the item's size: 0.5 and 0.5 on an
    // item of 200 by 40 is its point (100, 20). Scrolling has to come first, since it moves the
    // item and a point mapped earlier would miss it.
    QPoint at(QQuickItem* i, double fx = 0.5, double fy = 0.5) const {
        ensureVisible(i);
        return i->mapToScene(QPointF(i->width() * fx, i->height() * fy)).toPoint();
    }
    void click(QQuickItem* i, const QString& what, Qt::MouseButton button = Qt::LeftButton, double fx = 0.5) {
        // An unusable item is reported and no event is sent, as a click at its place could land on
        // something else. The message guards each query with `i &&` so that it can also be built
        // for a null item.
        if (!usable(i)) {
            fail(QStringLiteral("cannot click %1 (item %2, visible %3, enabled %4)")
                     .arg(what)
                     .arg(i != nullptr)
                     .arg(i && i->isVisible())
                     .arg(i && i->isEnabled()));
            return;
        }
        QTest::mouseClick(window(), button, {}, at(i, fx));
        line(QStringLiteral("OK clicked ") + what);
    }
    // The click only asks for the take. The plans follow it with a step that waits for that take's
    // panel before they read or type anything.
    void selectTake(const QString& name) {
        click(rowItem(name, "durationLabel"), QStringLiteral("take ") + name);
    }
    // Types a value into a spin box as a user does: click into it, select all, type, Return.
    void typeInto(QQuickItem* spinBox, const QString& text, const QString& what) {
        // The spin box's contentItem is its text field, and that is what has to take the click and
        // the keys. A null spin box leads to the same failure line as a field that cannot be used.
        QQuickItem* input = spinBox ? qvariant_cast<QQuickItem*>(spinBox->property("contentItem")) : nullptr;
        if (!usable(input)) {
            fail(QStringLiteral("cannot type into ") + what);
            return;
        }
        QTest::mouseClick(window(), Qt::LeftButton, {}, at(input));
        // The old text is selected and removed first, otherwise the new digits would be added to
        // it: 3 typed into a field showing 1 could become 13 or 31.
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Backspace);
        // One key event for each character, converted to Latin-1, so the text has to stay within
        // that set, as "1.82" does. The Return afterwards ends the edit, and the checks that
        // follow read the value straight away.
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
        QTest::keyClick(window(), Qt::Key_Return);
        line(QStringLiteral("OK typed %1 into %2").arg(text, what));
    }
    // Only the seconds field of the time box is typed into, while timeBoxSeconds reads the total
    // of the whole box. The two agree as long as the other part of the time is zero.
    void typeSeconds(const char* pair, const char* box, int seconds) {
        typeInto(findItem(timeBox(pair, box), QStringLiteral("secondsBox")), QString::number(seconds),
                 QStringLiteral("%1 %2 seconds").arg(QString::fromLatin1(pair), QString::fromLatin1(box)));
    }
    // Steps: a click opens the combo box (once it can be used), then a click on the entry with this text.
    void chooseEntrySteps(const QString& comboName, const QString& entry, const QString& what) {
        // Two steps are needed because the entries can only be found once the popup is open. The
        // names are captured by value, since the steps run after this function has returned.
        step(
            what, [this, comboName] { return usable(inPane({comboName})); },
            [this, comboName, what] { click(inPane({comboName}), what); });
        // Searched from the root and not from the combo box, because a popup's entries are not
        // child items of the control that opens it.
        step(
            what + QStringLiteral(" entry ") + entry,
            [this, entry] { return findByText(root(), entry) != nullptr; },
            [this, entry, what] { click(findByText(root(), entry), what + QStringLiteral(": ") + entry); });
    }
    // A left drag across a camera view, in fractions of the view.
    void drag(QQuickItem* view, QPointF from, QPointF to, const QString& what) {
        if (!usable(view)) {
            fail(QStringLiteral("cannot drag in ") + what);
            return;
        }
        // Both ends are fixed before the button goes down. `to` may lie left of `from`; the moves
        // then run backwards, which the script uses to draw a box with negative width.
        const QPoint a = at(view, from.x(), from.y()), b = at(view, to.x(), to.y());
        QTest::mousePress(window(), Qt::LeftButton, {}, a);
        // Eight moves with the button held, so that the view sees a drag and not a jump.
        // Multiplying before dividing keeps the fractions: from (100, 50) to (180, 90) the moves
        // go to (110, 55), (120, 60) and so on, and the eighth lands exactly on the end point.
        for (int s = 1; s <= 8; ++s)
            QTest::mouseMove(window(), a + (b - a) * s / 8);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, b);
        line(QStringLiteral("OK dragged in ") + what);
    }
    QQuickItem* cameraBoxes(const QString& cam) const {
        return findItem(findItem(root(), QStringLiteral("cameraViewport_") + cam),
                        QStringLiteral("trackBBoxDraw_") + cam);
    }
    // The first visible item below `from` whose object name starts with `prefix`.
    static QQuickItem* findPrefixed(QQuickItem* from, const QString& prefix) {
        if (!from)
            return nullptr;
        // Same walk as findByText, but by the start of the object name, for rows whose full name
        // the script does not know in advance.
        for (QQuickItem* c : from->childItems()) {
            if (!c->isVisible())
                continue;
            if (c->objectName().startsWith(prefix))
                return c;
            if (QQuickItem* found = findPrefixed(c, prefix))
                return found;
        }
        return nullptr;
    }
    // Takes the first row only, which is enough because the script adds a single track
    // configuration.
    QQuickItem* trackRow() const {
        return findPrefixed(inPane({QStringLiteral("trackConfigList")}), QStringLiteral("trackRow_"));
    }
    // A missing row or dot gives an invalid colour. That equals neither red nor green, so the
    // colour checks fail while the dot is absent.
    QColor trackDot() const {
        return findItem(trackRow(), QStringLiteral("trackValidDot"))
                   ? findItem(trackRow(), QStringLiteral("trackValidDot"))->property("color").value<QColor>()
                   : QColor();
    }
    // An empty map stands for "no box in this camera", and callers test for exactly that. Missing
    // action settings give the same empty map.
    QVariantMap box(int trackId, const QString& cam) const {
        QVariant v;
        if (QObject* s = actionSettings())
            QMetaObject::invokeMethod(s, "getTrackConfigCamBBox", Q_RETURN_ARG(QVariant, v),
                                      Q_ARG(int, trackId), Q_ARG(QString, cam));
        return v.toMap();
    }
    // The id names the track in the box queries and in the "trackBox_" items of the views. It is
    // -1 while the take has no track configuration.
    int firstTrackId() const {
        QList<int> ids;
        if (QObject* s = actionSettings())
            QMetaObject::invokeMethod(s, "getTrackConfigIds", Q_RETURN_ARG(QList<int>, ids));
        return ids.isEmpty() ? -1 : ids.first();
    }
    // Text for the report only. Values that are missing read as 0, so a camera without a box
    // prints four zeros; whether a box exists has to be asked with box().isEmpty().
    QString boxText(int trackId, const QString& cam) const {
        const QVariantMap b = box(trackId, cam);
        return QStringLiteral("%1 track %2: %3 %4 %5 %6")
            .arg(cam)
            .arg(trackId)
            .arg(b.value("nx").toDouble())
            .arg(b.value("ny").toDouble())
            .arg(b.value("nw").toDouble())
            .arg(b.value("nh").toDouble());
    }
    // The profile rows share the same object names, so the row is picked by the text in its name
    // editor and the dot is then looked for below that editor's parent. No matching row gives an
    // invalid colour, which fails the comparisons.
    QColor profileDot(const QString& name) const {
        QList<QQuickItem*> editors;
        findAll(findItem(root(), QStringLiteral("actorProfilesPane")), QStringLiteral("profileNameEditor"),
                editors);
        for (QQuickItem* e : editors)
            if (e->property("text").toString() == name)
                if (QQuickItem* dot = findItem(e->parentItem(), QStringLiteral("profileReadyDot")))
                    return dot->property("color").value<QColor>();
        return {};
    }

    // Collects an item and its visible descendants, parents first. Opacity is tested separately
    // because Qt Quick counts a fully transparent item as visible; stopping there also leaves out
    // its children. The list is added to and never cleared, which lets the caller gather both
    // panes in one list.
    static void visibleItems(QQuickItem* from, QList<QQuickItem*>& out) {
        if (!from || !from->isVisible() || from->opacity() <= 0)
            return;
        out << from;
        for (QQuickItem* c : from->childItems())
            visibleItems(c, out);
    }

    // Every cut label of the panels carries the whole text as its tool tip; none is cut without one.
    void checkLabelsReadable(const QString& where) {
        QStringList bad;
        QList<QQuickItem*> all;
        for (const char* paneName : {"takeSettingsPane", "actorProfilesPane"})
            visibleItems(findItem(root(), QString::fromLatin1(paneName)), all);
        int labels = 0;
        for (QQuickItem* i : all) {
            // Having a "truncated" property is what marks an item as a text label here, whatever
            // its type. Labels without text or without width are not counted.
            if (i->metaObject()->indexOfProperty("truncated") < 0 ||
                i->property("text").toString().isEmpty() || i->width() <= 0)
                continue;
            ++labels;
            const QString text = i->property("text").toString();
            if (i->property("truncated").toBool()) {
                // The tip has to be a direct child of the label, be switched on by its `when`
                // property and hold exactly the label's text. A tip with a shortened or different
                // text does not count.
                bool tip = false;
                for (QQuickItem* c : i->childItems())
                    tip = tip || (c->objectName() == QLatin1String("hoverTip") &&
                                  c->property("when").toBool() && c->property("text").toString() == text);
                if (!tip)
                    bad << QStringLiteral("'%1' cut without a tool tip").arg(text);
            } else if (i->property("elide").toInt() == 0 && i->property("wrapMode").toInt() == 0 &&
                       i->property("contentWidth").toReal() > i->width() + 1) {
                bad << QStringLiteral("'%1' wider than its place (%2 > %3)")
                           .arg(text)
                           .arg(i->property("contentWidth").toReal())
                           .arg(i->width());
            }
        }
        // At least one label is required, because a pane that is missing or hidden yields an empty
        // list, and an empty list has no bad labels either.
        check(bad.isEmpty() && labels > 0,
              QStringLiteral("%1: %2 labels readable %3").arg(where).arg(labels).arg(bad.join(", ")));
    }

    // Rests the pointer on an item until its tip shows, then a screenshot.
    void hoverSteps(const QString& what, std::function<QQuickItem*()> target, const QString& file) {
        // The target is passed as a function and called again in each step, so a row that is made
        // anew between the steps is still found.
        step(
            QStringLiteral("hover ") + what, [target] { return target() != nullptr; },
            [this, target] {
                QQuickItem* i = target();
                // Two moves, the first three pixels to the left, so that the pointer really moves
                // over the item even if it already rested at its centre.
                QTest::mouseMove(window(), at(i, 0.5, 0.5) + QPoint(-3, 0));
                QTest::mouseMove(window(), at(i, 0.5, 0.5));
            });
        step(
            QStringLiteral("tip of ") + what,
            [target] {
                QQuickItem* tip = findItem(target(), QStringLiteral("hoverTip"));
                return tip && tip->property("hovered").toBool();
            },
            [this, what] { line(QStringLiteral("OK pointer on ") + what); });
        // The step before only shows that the pointer is registered on the item. The tip itself
        // comes later, so the picture is taken after a pause.
        pause(900);
        step(
            QStringLiteral("shot"), [] { return true; }, [this, file] { shot(file); });
    }

    void openDemo() {
        // Waiting for a status of "jump" shows that the project's takes are there, not only that
        // the dialogs have gone.
        openRecentProject(QStringLiteral("Demo"));
        step(
            QStringLiteral("no dialog"), [this] { return noDialog() && !status("jump").isNull(); }, [] {});
    }

    void closeWindow() {
        // The close call is queued, so the window handles it after this step's action has returned
        // and not in the middle of it. Any open dialog has to be gone first.
        step(
            QStringLiteral("close"), [this] { return noDialog(); },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                // The script ends with the closing dialog on screen and does not answer it.
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    // --- the first start ------------------------------------------------------------------------

    void planSettings() {
        openDemo();

        // The calibration take: clap window 1 to 3 s, the Y pose until the end, the person 1.82 m.
        step(
            QStringLiteral("calibration row"), [this] { return findItem(root(), "takeRow_calibration"); },
            [this] { selectTake(QStringLiteral("calibration")); });
        step(
            QStringLiteral("calibration panel"),
            [this] {
                return panelShown("takeSettingsExtrinsic") && usable(timeBox("clapPair", "secondTimeBox"));
            },
            [this] {
                // The end is typed before the start, because a start is accepted only below the
                // end. With the end at 3 the start 1 is taken, whatever the end was before.
                typeSeconds("clapPair", "secondTimeBox", 3);
                typeSeconds("clapPair", "firstTimeBox", 1);
                // A start not below the end is put back.
                typeSeconds("clapPair", "firstTimeBox", 3);
                // The start typed last was 3, which is not below the end 3, so the box has to show
                // the earlier 1 again.
                check(timeBoxSeconds("clapPair", "firstTimeBox") == 1,
                      QStringLiteral("clap start 3 put back to 1"));
                // The videos are 4 s long: an end of 9 s becomes 4 s.
                typeSeconds("sequencePair", "secondTimeBox", 9);
                check(timeBoxSeconds("sequencePair", "secondTimeBox") == 4,
                      QStringLiteral("sequence end %1 (limit 4)")
                          .arg(timeBoxSeconds("sequencePair", "secondTimeBox")));
                typeInto(inPane({QStringLiteral("heightBox")}), QStringLiteral("1.82"),
                         QStringLiteral("height"));
                // The same values read from the settings object, so that a box which only displays
                // them is not enough. The start must be 1 here too, which shows that the refused 3
                // was not stored. The height is a double and is compared with a small tolerance.
                QObject* s = extrinsicSettings();
                check(s && s->property("firstClapStartTimeSeconds").toInt() == 1 &&
                          s->property("lastClapEndTimeSeconds").toInt() == 3 &&
                          s->property("actionEndTimeSeconds").toInt() == 4 &&
                          qAbs(s->property("humanSubjectHeight").toDouble() - 1.82) < 1e-9,
                      QStringLiteral("calibration settings stored"));
            });
        pause(400);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-calibration.png")); });

        // The action take "walk" creates a new actor profile.
        step(
            QStringLiteral("walk row"), [] { return true; }, [this] { selectTake(QStringLiteral("walk")); });
        // The profile chooser is on a tab of its own, so the tab button is clicked before the
        // combo box steps.
        step(
            QStringLiteral("walk panel"),
            [this] {
                return activeTakeName() == "walk" && panelShown("takeSettingsAction") &&
                       usable(inPane({QStringLiteral("profileTabButton")}));
            },
            [this] {
                click(inPane({QStringLiteral("profileTabButton")}), QStringLiteral("Actor Profile Creation"));
            });
        chooseEntrySteps(QStringLiteral("linkProfileChooser"), QStringLiteral("Create New"),
                         QStringLiteral("actor profile"));
        // Waits for the take's mode and not for the popup to close, since the mode shows that the
        // choice has reached the settings. The condition also guarantees the settings object that
        // the action uses without a null test.
        step(
            QStringLiteral("profile linked"),
            [this] {
                return actionSettings() && actionSettings()->property("actionTakeMode") == "ActorProfile";
            },
            [this] {
                QQuickItem* chooser = inPane({QStringLiteral("linkProfileChooser")});
                check(chooser && chooser->property("currentText").toString() == "walk",
                      QStringLiteral("profile named after the take: %1")
                          .arg(chooser ? chooser->property("currentText").toString() : QString()));
                QQuickItem* zoroz = findItem(pane(), QStringLiteral("zorozTabButton"));
                check(zoroz && !zoroz->isEnabled(), QStringLiteral("Zoroz tab disabled"));
                QObject* s = actionSettings();
                check(s->property("numActors").toInt() == 1 && !s->property("handTracking").toBool() &&
                          !s->property("ballTracking").toBool(),
                      QStringLiteral("one actor, no tracking"));
                // Grey is the state before the take has been processed; the same dot is expected
                // to be green once all takes are completed.
                check(profileDot(QStringLiteral("walk")) == QColor(QStringLiteral("grey")),
                      QStringLiteral("new profile grey"));
            });
        pause(400);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-profile-created.png")); });

        // Everything processed; the panel of the loaded take is off while it waits and runs.
        step(
            QStringLiteral("local processing available"),
            [this] {
                // A dialog on top would keep the click from reaching the button, so its absence is
                // part of the condition together with the service being available.
                QObject* runs = backend("mcTakeRunsManager");
                return noDialog() && runs && runs->property("serviceIsAvailable").toBool() &&
                       usable(findItem(root(), QStringLiteral("processAllButton")));
            },
            [this] {
                click(findItem(root(), QStringLiteral("processAllButton")),
                      QStringLiteral("Process all Takes"));
            },
            120000);
        // "walk" is still the selected take here, so takeSettingsLoader is its panel. Either
        // status will do, because the order in which the takes are processed does not matter for
        // the panel being off.
        step(
            QStringLiteral("walk queued or running"),
            [this] { return status("walk") == "Queued" || status("walk") == "Running"; },
            [this] {
                QQuickItem* loader = inPane({QStringLiteral("takeSettingsLoader")});
                check(loader && !loader->isEnabled(),
                      QStringLiteral("walk's panel off while %1").arg(status("walk")));
                shot(QStringLiteral("take-settings-disabled-while-processing.png"));
            },
            60000);
        // All three takes have to finish before "jump" is edited: its panel has to be usable, and
        // the profile it is about to apply is the one measured from "walk".
        step(
            QStringLiteral("all completed"),
            [this] {
                return status("calibration") == "Completed" && status("walk") == "Completed" &&
                       status("jump") == "Completed";
            },
            [this] {
                QQuickItem* loader = inPane({QStringLiteral("takeSettingsLoader")});
                check(loader && loader->isEnabled(), QStringLiteral("walk's panel on again"));
                check(profileDot(QStringLiteral("walk")) == QColor(QStringLiteral("#4caf50")),
                      QStringLiteral("profile ready (green)"));
            },
            400000);

        // "jump" identifies the measured actor: a track configuration and its boxes in two cameras.
        step(
            QStringLiteral("jump row"), [this] { return noDialog(); },
            [this] { selectTake(QStringLiteral("jump")); });
        // "walk" and "jump" use the same action panel, so the visible panel alone could still be
        // the one of "walk". The name of the active take settles it.
        step(
            QStringLiteral("jump panel"),
            [this] {
                return activeTakeName() == "jump" && panelShown("takeSettingsAction") &&
                       usable(inPane({QStringLiteral("numActorsBox")})) &&
                       usable(inPane({QStringLiteral("trackProfileChooser")}));
            },
            [this] {
                typeInto(inPane({QStringLiteral("numActorsBox")}), QStringLiteral("2"),
                         QStringLiteral("actors"));
                check(actionSettings()->property("numActors").toInt() == 2, QStringLiteral("two actors"));
            });
        chooseEntrySteps(QStringLiteral("trackProfileChooser"), QStringLiteral("walk"),
                         QStringLiteral("apply actor profile"));
        // Choosing the profile adds the track configuration. The row and the box layers of both
        // cameras appear as a result, and the drawing below needs all of them.
        step(
            QStringLiteral("track row"),
            [this] { return trackRow() && cameraBoxes("cam01") && cameraBoxes("cam02"); },
            [this] {
                check(trackDot() == QColor(QStringLiteral("red")), QStringLiteral("new track red"));
                click(findItem(trackRow(), QStringLiteral("trackDrawButton")), QStringLiteral("draw"));
                // The property name has to be spelled as it is in the window. Reading an unknown
                // property gives an empty text, which the later check after Escape would accept;
                // this comparison with the full hint is what shows that the name is right.
                check(window()->property("gViewportBackgroudTooltipText").toString() ==
                          "Left click to draw, right click to delete",
                      QStringLiteral("drawing hint"));
            });
        // The draw button switches on the mouse areas of the views. A drag sent before that would
        // draw nothing, so the step waits until the one in cam02 is enabled.
        step(
            QStringLiteral("views take the mouse"),
            [this] {
                QQuickItem* v = findItem(cameraBoxes("cam02"), QStringLiteral("trackBBoxMouse"));
                return v && v->isEnabled();
            },
            [this] {
                const int track = firstTrackId();
                drag(cameraBoxes("cam01"), {0.35, 0.25}, {0.6, 0.95}, QStringLiteral("cam01"));
                drag(cameraBoxes("cam02"), {0.3, 0.2}, {0.55, 0.9}, QStringLiteral("cam02"));
                // The drag in cam01 runs from 0.35 to 0.6, a quarter of the view's width, and the
                // bound of 0.2 leaves some room below that. For cam02 it is enough that a box
                // exists.
                check(!box(track, "cam01").isEmpty() && box(track, "cam01").value("nw").toDouble() > 0.2 &&
                          !box(track, "cam02").isEmpty(),
                      QStringLiteral("boxes stored in both cameras (%1; %2)")
                          .arg(boxText(track, "cam01"), boxText(track, "cam02")));
                check(trackDot() == QColor(QStringLiteral("#4caf50")), QStringLiteral("track green"));
            });
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-boxes-drawn.png")); });
        step(
            QStringLiteral("right click"), [] { return true; },
            [this] {
                const int track = firstTrackId();
                // The click goes to the centre of the view, which lies inside the box just drawn
                // there (0.3 to 0.55 across, 0.2 to 0.9 down). Both the stored box and its item in
                // the view have to disappear.
                click(cameraBoxes("cam02"), QStringLiteral("right in cam02"), Qt::RightButton);
                check(box(track, "cam02").isEmpty(), QStringLiteral("cam02 box deleted"));
                QQuickItem* b = findItem(cameraBoxes("cam02"), QStringLiteral("trackBox_%1").arg(track));
                check(!b, QStringLiteral("cam02 box gone from the view"));
                // Right to left: a negative width, the track turns red.
                drag(cameraBoxes("cam02"), {0.7, 0.2}, {0.45, 0.9}, QStringLiteral("cam02 right to left"));
                // From 0.7 to 0.45 the width is about -0.25. The sign is kept in the stored box
                // and not turned round, and it alone makes the track red although both cameras
                // have a box.
                check(box(track, "cam02").value("nw").toDouble() < 0,
                      QStringLiteral("negative width stored"));
                check(trackDot() == QColor(QStringLiteral("red")), QStringLiteral("track red"));
            });
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-box-right-to-left.png")); });
        // Keys reach the window's shortcuts once it is the active window (no window manager here).
        step(
            QStringLiteral("activate"), [] { return true; }, [this] { window()->requestActivate(); });
        // Activation is only a request and takes effect later, so the key is sent once the window
        // really has the focus.
        step(
            QStringLiteral("escape"), [this] { return QGuiApplication::focusWindow() == window(); },
            [this] {
                QTest::keyClick(window(), Qt::Key_Escape);
                check(window()->property("gViewportBackgroudTooltipText").toString().isEmpty(),
                      QStringLiteral("hint cleared"));
                QObject* pm = backend("mcProjectManager");
                // Starts at 0 and not at -1, so that a call that fails cannot pass for "no track
                // is being drawn".
                int drawn = 0;
                QMetaObject::invokeMethod(pm, "getDrawBBoxTrackCfgId", Q_RETURN_ARG(int, drawn));
                check(drawn == -1, QStringLiteral("drawing ended by Escape"));
            });
        // The cam02 box stays with its negative width, and the second start expects to find it
        // that way.
        closeWindow();
    }

    // --- the second start: every value again, at the window's minimum size ---------------------------

    void planReopen() {
        openDemo();
        // The script does not resize the window; it waits for the width of 1280 that this run has
        // to be started with.
        step(
            QStringLiteral("minimum size"), [this] { return window() && window()->width() == 1280; },
            [this] {
                line(QStringLiteral("OK window %1x%2").arg(window()->width()).arg(window()->height()));
            });
        // The columns were saved at 1920 wide: restored here, the right one still ends inside the window.
        step(
            QStringLiteral("columns fit"),
            [this] {
                QQuickItem* right = findItem(root(), "takeDetailSplit");
                return right && right->width() > 0;
            },
            [this] {
                QQuickItem* right = findItem(root(), "takeDetailSplit");
                const QRectF r = right->mapRectToScene(QRectF(0, 0, right->width(), right->height()));
                // Half a pixel is allowed for fractional column widths: an edge at 1280.4 passes
                // in a window 1280 wide, one at 1281 does not.
                check(r.right() <= window()->width() + 0.5,
                      QStringLiteral("the right column ends at %1 of %2")
                          .arg(r.right())
                          .arg(window()->width()));
            });
        step(
            QStringLiteral("calibration row"), [this] { return findItem(root(), "takeRow_calibration"); },
            [this] { selectTake(QStringLiteral("calibration")); });
        step(
            QStringLiteral("calibration values"),
            [this] {
                return panelShown("takeSettingsExtrinsic") && usable(timeBox("clapPair", "secondTimeBox"));
            },
            [this] {
                // Read from the boxes this time, so the values have to have been saved, loaded and
                // shown again.
                check(timeBoxSeconds("clapPair", "firstTimeBox") == 1 &&
                          timeBoxSeconds("clapPair", "secondTimeBox") == 3,
                      QStringLiteral("clap window 1 to 3 s"));
                check(timeBoxSeconds("sequencePair", "secondTimeBox") == 4,
                      QStringLiteral("sequence end 4 s"));
                QQuickItem* h = inPane({QStringLiteral("heightBox")});
                // Compared as displayed text, so the format counts as well: 1.820 would fail.
                check(h && h->property("displayText").toString() == "1.82", QStringLiteral("height 1.82 m"));
                checkLabelsReadable(QStringLiteral("calibration panel"));
            });
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-min-size-calibration.png")); });
        step(
            QStringLiteral("walk row"), [] { return true; }, [this] { selectTake(QStringLiteral("walk")); });
        // The profile tab is not clicked in this run. The chooser has to be usable by itself,
        // which means the panel opens on the tab that fits the stored mode.
        step(
            QStringLiteral("walk values"),
            [this] {
                return activeTakeName() == "walk" && panelShown("takeSettingsAction") &&
                       usable(inPane({QStringLiteral("linkProfileChooser")}));
            },
            [this] {
                QQuickItem* chooser = inPane({QStringLiteral("linkProfileChooser")});
                check(chooser->property("currentText").toString() == "walk",
                      QStringLiteral("walk creates profile walk"));
                QQuickItem* zoroz = findItem(pane(), QStringLiteral("zorozTabButton"));
                check(zoroz && !zoroz->isEnabled(), QStringLiteral("Zoroz tab disabled"));
                check(profileDot(QStringLiteral("walk")) == QColor(QStringLiteral("#4caf50")),
                      QStringLiteral("profile ready"));
                checkLabelsReadable(QStringLiteral("profile tab"));
            });
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-min-size-profile.png")); });
        step(
            QStringLiteral("jump row"), [] { return true; }, [this] { selectTake(QStringLiteral("jump")); });
        // The box items are checked in the views further down, so the step also waits until the
        // video of cam02 is loaded.
        step(
            QStringLiteral("jump values"),
            [this] {
                return activeTakeName() == "jump" && trackRow() && cameraBoxes("cam01") &&
                       cameraBoxes("cam02") && findItem(root(), QStringLiteral("cameraViewport_cam02")) &&
                       findItem(root(), QStringLiteral("cameraViewport_cam02"))
                           ->property("videoIsLoaded")
                           .toBool();
            },
            [this] {
                const int track = firstTrackId();
                check(actionSettings()->property("numActors").toInt() == 2, QStringLiteral("two actors"));
                check(findItem(trackRow(), QStringLiteral("trackProfileName"))->property("text").toString() ==
                          "walk",
                      QStringLiteral("track of walk"));
                check(trackDot() == QColor(QStringLiteral("red")), QStringLiteral("track still red"));
                // The signs tell the two drags apart: cam01 was drawn left to right, cam02 right
                // to left. A box stored with its width made positive would fail here.
                check(box(track, "cam01").value("nw").toDouble() > 0 &&
                          box(track, "cam02").value("nw").toDouble() < 0,
                      QStringLiteral("both boxes kept"));
                for (const char* cam : {"cam01", "cam02"}) {
                    QQuickItem* b = findItem(cameraBoxes(QString::fromLatin1(cam)),
                                             QStringLiteral("trackBox_%1").arg(track));
                    // The box in cam02 has to be visible as well, although its stored width is
                    // negative.
                    check(b && b->isVisible(),
                          QStringLiteral("box shown in %1").arg(QString::fromLatin1(cam)));
                }
                checkLabelsReadable(QStringLiteral("action panel"));
            },
            60000);
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("take-settings-min-size-action.png")); });
        // The tips, as the pointer rests on the draw button and on the profile's dot.
        hoverSteps(
            QStringLiteral("draw button"),
            [this] { return findItem(trackRow(), QStringLiteral("trackDrawButton")); },
            QStringLiteral("take-settings-draw-tip.png"));
        hoverSteps(
            QStringLiteral("profile dot"),
            [this] {
                QList<QQuickItem*> dots;
                findAll(findItem(root(), QStringLiteral("actorProfilesPane")),
                        QStringLiteral("profileReadyDot"), dots);
                // value(0) gives null for an empty list, so the hover step keeps waiting until a
                // profile row has its dot.
                return dots.value(0);
            },
            QStringLiteral("profile-ready-tip.png"));
        step(
            QStringLiteral("camera models"), [this] { return noDialog(); },
            [this] { QMetaObject::invokeMethod(obj("gCameraModelsDialog"), "open"); });
        step(
            QStringLiteral("camera models open"), [this] { return isOpen("gCameraModelsDialog"); }, [] {});
        pause(300);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("camera-models-dialog.png"));
                QMetaObject::invokeMethod(obj("gCameraModelsDialog"), "close");
            });
        // The dialog has to be fully gone, since closing the window waits until no dialog is open.
        step(
            QStringLiteral("camera models closed"),
            [this] { return !prop("gCameraModelsDialog", "visible").toBool(); }, [] {});
        closeWindow();
    }
};

// Only the presence of the variable is tested. An empty or unknown value still creates the driver,
// which then reports the unknown scenario.
void installDriver() {
    if (qEnvironmentVariableIsSet("VORN_SMOKE_SCENARIO"))
        new TakeSettingsDriver();
}

} // namespace

// Qt calls the function while the application object is being constructed, before any window
// exists. The plans therefore may look up window objects only inside their steps, not while they
// are being put together.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

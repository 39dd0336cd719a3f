// Drives the real application through the edit session indicators of the takes list and the diagnosis
// export with its result messages. Loaded into the unchanged program with LD_PRELOAD; it works through
// the window's items (found by objectName), pointer moves and the QML functions and backend calls a
// user's clicks make.
//
// VORN_SMOKE_SCENARIO: "edit-diagnosis". The home folder holds the project "EditDemo" (results_demo_project),
// VORN_EDITOR_EXEC names the editor stand-in; VORN_DIAGNOSIS_FOLDER is the default diagnosis folder, which
// the folder dialog offers and the driver accepts.
#include "WindowDriver.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace {

// Queues a script of steps in its constructor, each a condition to wait for and an action to run
// once it holds, and then starts it. The steps depend on their order, because each one works on
// the window state that the steps before it left behind. The takes list comes first, from Edit
// through the loading and running indicators back to Edit; then the diagnosis export runs once for
// the project and once for a take that does not exist. Mismatches found by expect() are written
// out and remembered while the script goes on, and the last step turns them into a failure or
// DONE. The step lambdas capture this, so the object must outlive the run.
class EditDiagnosisDriver : public WindowDriver {
public:
    EditDiagnosisDriver() {
        // Kept in a member because the result message step compares against it long after the
        // constructor has returned.
        m_outFolder = qEnvironmentVariable("VORN_DIAGNOSIS_FOLDER");
        plan();
        start();
    }

private:
    // A mismatch does not stop the script, so one run can report several. The flag is sticky: a
    // later OK does not clear an earlier FAIL.
    void expect(bool ok, const QString& what) {
        line((ok ? QStringLiteral("OK ") : QStringLiteral("FAIL ")) + what);
        m_anyFault = m_anyFault || !ok;
    }
    // Searches the scene anew on each call, because QML can create and destroy row items between
    // two steps. Callers rely on the count: one for an indicator, two for the Edit buttons of the
    // two action takes.
    QList<QQuickItem*> visible(const QString& name) const {
        QList<QQuickItem*> out;
        findAll(window() ? window()->contentItem() : nullptr, name, out);
        return out;
    }
    // Gives an empty string while the dialog or its text item is absent, so conditions that look
    // for a phrase simply stay false until the message is there.
    QString infoText() const {
        QObject* msg = obj("globalInforDialog");
        QObject* text = msg ? msg->findChild<QObject*>(QStringLiteral("dialogMessage")) : nullptr;
        return text ? text->property("text").toString() : QString();
    }

    // The indicator is laid out in its row: on the line of the row's process button, right of it.
    bool besideProcessButton(const QString& name) const {
        const auto items = visible(name);
        if (items.size() != 1)
            return false;
        // Indicator and button are both mapped to scene coordinates, since positions relative to
        // different parents could not be compared.
        const QRectF r =
            items.first()->mapRectToScene(QRectF(0, 0, items.first()->width(), items.first()->height()));
        for (QQuickItem* b : visible(QStringLiteral("processButton"))) {
            const QRectF p = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
            // With a button spanning x 100 to 180 and y 50 to 80, an indicator 24 wide at x 188
            // with its centre at y 65 passes. A centre at y 95 lies below that button and fails,
            // and the width limit of 40 rejects an item stretched along the row.
            if (r.center().y() > p.top() && r.center().y() < p.bottom() && r.left() >= p.right() &&
                r.width() <= 40)
                return true;
        }
        return false;
    }

    // Hovers the only visible item `name` and waits for its tool tip.
    void hover(const QString& name, const QString& tip, const QString& shotFile) {
        step(
            QStringLiteral("tool tip of ") + name,
            [this, name, tip] {
                const auto items = visible(name);
                if (items.size() != 1)
                    return false;
                // The pointing is part of the condition: while the tip is not showing, every
                // evaluation points at the item again, and once it shows the pointer is left
                // alone.
                if (!toolTipShows(items.first(), tip))
                    pointAt(items.first());
                return toolTipShows(items.first(), tip);
            },
            [this, name, tip, shotFile] {
                // The condition has already proved the tip, so this just records it. A tip that
                // does not appear runs into the step's time limit instead.
                expect(true, QStringLiteral("hovering %1 shows '%2'").arg(name, tip));
                shot(shotFile);
            },
            10000);
    }

    void plan() {
        openRecentProject(QStringLiteral("EditDemo"));
        step(
            QStringLiteral("three take rows, two with Edit"),
            [this] {
                // Also not fading out, whose overlay would take the click.
                return !prop("globalWarningDialog", "visible").toBool() &&
                       visible(QStringLiteral("editButton")).size() == 2;
            },
            [this] {
                QAbstractItemModel* takes = qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"));
                // The calibration take has a row but no Edit button, hence three rows against two
                // buttons. A missing model is reported as -1 rows and fails the expectation.
                expect(takes && takes->rowCount() == 3,
                       QStringLiteral("take rows: %1").arg(takes ? takes->rowCount() : -1));
                shot(QStringLiteral("edit_0_before.png"));
                // Edit of the take "walk" (take_2), clicked with the pointer.
                QList<QQuickItem*> rows = visible(QStringLiteral("takeRow_walk"));
                // Both action takes have an item called "editButton", so the search starts at the
                // walk row and not at the window. value(0) gives null instead of failing on an
                // empty list.
                QList<QQuickItem*> edit;
                findAll(rows.value(0), QStringLiteral("editButton"), edit);
                expect(edit.size() == 1, QStringLiteral("the walk row offers Edit"));
                xClick(edit.value(0), QStringLiteral("Edit of walk"));
            });
        step(
            QStringLiteral("loading indicator"),
            [this] { return visible(QStringLiteral("editorLoadingIndicator")).size() == 1; },
            [this] {
                // visible() searches the whole window, so this covers the row of "jump" as well,
                // although only "walk" is being edited.
                expect(visible(QStringLiteral("editButton")).isEmpty() &&
                           visible(QStringLiteral("updateButton")).isEmpty(),
                       QStringLiteral("every Edit and Update is hidden while the editor loads"));
                expect(besideProcessButton(QStringLiteral("editorLoadingIndicator")),
                       QStringLiteral("the loading indicator sits beside the take's process button"));
            });
        // Must come before the wait for the running indicator, because the loading indicator is
        // gone by then.
        hover(QStringLiteral("editorLoadingIndicator"), QStringLiteral("Launching Editor"),
              QStringLiteral("edit_1_loading.png"));
        step(
            QStringLiteral("running indicator"),
            [this] { return visible(QStringLiteral("editorRunningIndicator")).size() == 1; },
            [this] {
                expect(visible(QStringLiteral("editorLoadingIndicator")).isEmpty(),
                       QStringLiteral("the loading indicator gave way"));
                expect(besideProcessButton(QStringLiteral("editorRunningIndicator")),
                       QStringLiteral("the running indicator sits beside the take's process button"));
                expect(visible(QStringLiteral("editButton")).isEmpty() &&
                           visible(QStringLiteral("updateButton")).isEmpty(),
                       QStringLiteral("every Edit and Update is hidden while the editor is open"));
            });
        hover(QStringLiteral("editorRunningIndicator"), QStringLiteral("Editor is open"),
              QStringLiteral("edit_2_running.png"));
        step(
            QStringLiteral("editor closed"),
            [this] {
                // Both signs are needed: the vanished indicator shows that the session ended, and
                // the two Edit buttons show that the rows offer editing again. The longer limit
                // leaves time for the editor to exit.
                return visible(QStringLiteral("editorRunningIndicator")).isEmpty() &&
                       visible(QStringLiteral("editButton")).size() == 2;
            },
            [this] {
                // The last hover left the pointer where the running indicator was, so it is moved
                // off before the screenshot.
                pointAway();
                expect(visible(QStringLiteral("updateButton")).size() == 2,
                       QStringLiteral("Update shown again"));
                shot(QStringLiteral("edit_3_closed.png"));
            },
            30000);

        // Help > Diagnostics: the folder dialog, the archive, the result message.
        step(
            QStringLiteral("Diagnostics menu item"), [this] { return obj("diagnosticsItem") != nullptr; },
            [this] { QMetaObject::invokeMethod(obj("diagnosticsItem"), "triggered"); });
        step(
            QStringLiteral("diagnosis folder dialog"),
            [this] {
                // The job and its dialog may not exist yet when this is first evaluated, so each
                // link is tested. The action below can follow the same path without tests because
                // this condition held just before.
                QObject* job = qvariant_cast<QObject*>(window()->property("diagnosisJob"));
                QObject* dialog = job ? qvariant_cast<QObject*>(job->property("folderDialog")) : nullptr;
                return dialog && dialog->property("visible").toBool();
            },
            [this] {
                QObject* job = qvariant_cast<QObject*>(window()->property("diagnosisJob"));
                QObject* dialog = qvariant_cast<QObject*>(job->property("folderDialog"));
                shot(QStringLiteral("diagnosis_0_folder.png"));
                QMetaObject::invokeMethod(dialog, "accept");
            });
        step(
            QStringLiteral("diagnosis result message"),
            [this] {
                // The open state alone is not enough, as the same dialog also shows the failure
                // message later on.
                return isOpen("globalInforDialog") &&
                       infoText().contains(QStringLiteral("Diagnosis Data Path"));
            },
            [this] {
                // Compares the folder and the start of the archive name; whatever follows the
                // project name is left open.
                expect(
                    infoText().contains(m_outFolder + QStringLiteral("/vornia_diagnosis_project_EditDemo_")),
                    QStringLiteral("the message names the archive in the chosen folder"));
                expect(!isOpen("gProgressDialog"), QStringLiteral("the progress dialog closed"));
            },
            60000);
        // The message can be found as soon as the dialog opens, so the picture is taken in a
        // separate step after a delay.
        pause(700);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("diagnosis_1_result.png"));
                QMetaObject::invokeMethod(obj("globalInforDialog"), "close");
            });
        // A take row's collection for a take that is gone: the failure message.
        step(
            QStringLiteral("message closed"), [this] { return !isOpen("globalInforDialog"); },
            [this] {
                // The previous message has to be closed first, since the failure is read from the
                // same dialog. The argument is passed as a QVariant because that is the type of an
                // untyped QML function parameter; a QString argument would not match.
                QMetaObject::invokeMethod(window(), "generateDiagnosisData",
                                          Q_ARG(QVariant, QStringLiteral("take_99")));
            });
        step(
            QStringLiteral("folder dialog for the take"),
            [this] {
                QObject* job = qvariant_cast<QObject*>(window()->property("diagnosisJob"));
                QObject* dialog = job ? qvariant_cast<QObject*>(job->property("folderDialog")) : nullptr;
                return dialog && dialog->property("visible").toBool();
            },
            [this] {
                QObject* job = qvariant_cast<QObject*>(window()->property("diagnosisJob"));
                QObject* dialog = qvariant_cast<QObject*>(job->property("folderDialog"));
                QMetaObject::invokeMethod(dialog, "accept");
            });
        step(
            QStringLiteral("diagnosis failure message"),
            [this] {
                return isOpen("globalInforDialog") &&
                       infoText().contains(QStringLiteral("Failed to generate"));
            },
            [this] {
                expect(infoText().contains(QStringLiteral("No take found with ID: take_99")),
                       QStringLiteral("the failure message carries the reason"));
            },
            60000);
        pause(700);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("diagnosis_2_failed.png"));
                QMetaObject::invokeMethod(obj("globalInforDialog"), "close");
            });
        // The close is queued, so this step returns before the window handles it and the next step
        // can wait for the closing dialog.
        step(
            QStringLiteral("close"), [this] { return !isOpen("globalInforDialog"); },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                // Mismatches collected on the way end the run as a failure, and the return keeps
                // DONE and m_done for a run without any.
                if (m_anyFault) {
                    fail(QStringLiteral("the screens do not show what they should (FAIL lines above)"));
                    return;
                }
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    QString m_outFolder;
    bool m_anyFault = false;
};

void installDriver() {
    // With another scenario name, or none, no driver is created and the program runs as usual.
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("edit-diagnosis"))
        new EditDiagnosisDriver(); // lives as long as the process
}

} // namespace

// Runs while the application object is being constructed, before the main window exists. That is
// why the constructor above just queues steps and visible() allows for a missing window.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

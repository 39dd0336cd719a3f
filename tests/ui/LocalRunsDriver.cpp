// Drives local processing in the real application with the stand-in engine, as a user would: the tool
// bar's "Process all Takes", the take rows' stop and process buttons, the confirmation dialogs and the
// window's close. Loaded into the unchanged program with LD_PRELOAD (see WindowDriver.h).
//
// VORN_SMOKE_SCENARIO: "process" (the demonstration project opened, every take processed, the
// calibration first, an abort, an injected engine failure, a quit during a run) or "reopen" (the take
// that ran at the quit shows "Aborted"; a processed take's tracks edited in the editor stand-in, then
// the take updated with them). VORN_LOCAL_FAIL_FLAG: the file whose content the engine's
// Python wrapper of the test puts into VORN_STANDIN_ENGINE_FAIL_AT.
#include "WindowDriver.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <unistd.h>

namespace {

// Queues the steps of one scenario at construction and then starts them; each step pairs a
// condition to wait for with an action to take once it holds. Actions click items found by object
// name or by take row, and conditions read back the takes' status, progress and messages and the
// dialogs on screen, so every step builds on the state the earlier ones left. "reopen" expects
// what "process" leaves in the Demo project: jump aborted, the other two takes completed. The two
// "open_" scenarios process the calibration alone and expect it to fail with a given code and
// text. A scenario ends by closing the window, writing DONE and setting m_done.
class LocalRunsDriver : public WindowDriver {
public:
    LocalRunsDriver() {
        if (m_scenario == QLatin1String("process"))
            planProcess();
        else if (m_scenario == QLatin1String("reopen"))
            planReopen();
        else if (m_scenario == QLatin1String("open_no_person"))
            planOpenEngineFailure(QStringLiteral("VN_060_036_0002"),
                                  QStringLiteral("No person found in the videos"),
                                  QStringLiteral("open-engine-no-person.png"));
        else if (m_scenario == QLatin1String("open_identical"))
            planOpenEngineFailure(QStringLiteral("VN_060_003_0005"),
                                  QStringLiteral("The cameras show identical views"),
                                  QStringLiteral("open-engine-identical-views.png"));
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        // Comes after the plan is complete. It is also reached after fail() for an unknown
        // scenario, with no step planned here.
        start();
    }

private:
    // A value that is missing or not a number converts to 0, so a wait such as "progress above 10"
    // just stays false until the row has real progress.
    int progress(const QString& take) const { return takeValue(take, "runProgress").toInt(); }
    // One line for the log and for failed clicks, in the form "calibration Completed 100, walk
    // Running 42, jump Queued 0".
    QString statuses() const {
        QStringList out;
        for (const QString& t :
             {QStringLiteral("calibration"), QStringLiteral("walk"), QStringLiteral("jump")})
            out << t + QStringLiteral(" ") + status(t) + QStringLiteral(" ") + QString::number(progress(t));
        return out.join(QStringLiteral(", "));
    }

    // Null when nothing has that name or when the object is not a visual item; clickable() and
    // click() both accept null.
    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(obj(name)); }
    // While a dialog is open nothing in the main window counts as clickable. The width test
    // excludes an item that is visible and enabled but has no extent to hit.
    bool clickable(QQuickItem* i) const {
        return noDialog() && i && i->isVisible() && i->isEnabled() && i->width() > 0;
    }
    // inDialog: the item belongs to the dialog on screen.
    // at: where in the item, as a share of its width (the middle by default).
    void click(QQuickItem* i, const QString& what, bool inDialog = false, double at = 0.5) {
        // An item inside a dialog could not pass clickable(), because the open dialog itself makes
        // noDialog() false. It is tested for existence, visibility and being enabled instead.
        const bool ok = inDialog ? i && i->isVisible() && i->isEnabled() : clickable(i);
        if (!ok) {
            fail(QStringLiteral("cannot click %1 (no dialog %2, item %3, visible %4, enabled %5; %6)")
                     .arg(what)
                     .arg(noDialog())
                     .arg(i != nullptr)
                     .arg(i && i->isVisible())
                     .arg(i && i->isEnabled())
                     .arg(statuses()));
            return;
        }
        // The item's own coordinates are turned into scene coordinates, which the mouse event
        // needs. Only the horizontal place varies: for an item 200 wide and 40 high, the default
        // gives the point (100, 20).
        const QPointF p = i->mapToScene(QPointF(i->width() * at, i->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, p.toPoint());
        // Reports that the click was sent, not that it had an effect; the condition of the
        // following step waits for the effect.
        line(QStringLiteral("OK clicked ") + what);
    }
    // The calling step has to wait until the row's process button is clickable, since click()
    // fails at once instead of waiting.
    void reprocess(const QString& take) {
        click(rowItem(take, "processButton"), QStringLiteral("Reprocess ") + take);
    }
    // Call it once the dialog is open. The question is read before the click, which may close the
    // dialog, and the button is searched for under this dialog so that a "yesButton" elsewhere is
    // not hit. A missing dialog or button reaches click() as null and is reported there.
    void answerYes(const QString& question) {
        const QString asked = prop("globalYesNoDialog", "question").toString();
        check(asked == question, QStringLiteral("asked: '%1'").arg(asked));
        auto* dialog = obj("globalYesNoDialog");
        click(dialog ? dialog->findChild<QQuickItem*>(QStringLiteral("yesButton")) : nullptr,
              QStringLiteral("Ok"), true);
    }

    // Processes of this application's run: the engine (a child of this process) and its workers (they
    // carry this install root in their environment).
    QStringList runProcesses() const {
        QStringList out;
        // Built in the form of an environment entry, name and value together, to be compared with
        // whole entries of other processes further down.
        const QByteArray root = "VORN_INSTALL_ROOT=" + qgetenv("VORN_INSTALL_ROOT");
        const QString self = QString::number(::getpid());
        // The listing also holds names that are not process numbers. The entry "." leads to the
        // system-wide /proc/stat, which has no closing parenthesis and is dropped by the test
        // below.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // A process can end between the listing and this open; it is then simply no longer
            // counted.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray s = stat.readAll();
            // The second field of stat is the command name in parentheses, which may itself
            // contain spaces and parentheses. The last ")" is therefore the one place from which
            // the remaining fields can be split reliably.
            const int close = s.lastIndexOf(')');
            // The state letter stands two characters after the parenthesis. "Z" is a process that
            // has ended but has not been collected by its parent; counting it would keep the wait
            // for an empty list going although nothing runs any more.
            if (close < 0 || s.mid(close + 2, 1) == "Z")
                continue;
            // Field 0 is now the state and field 1 the parent's process number: "812 (python3) S
            // 790 ..." leaves "S 790 ...", so field 1 is "790".
            const QList<QByteArray> fields = s.mid(close + 2).split(' ');
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
            // The environment of another user's process usually cannot be opened, so such
            // processes are passed over.
            if (!cmd.open(QIODevice::ReadOnly) || !env.open(QIODevice::ReadOnly))
                continue;
            const QByteArray cmdline = cmd.readAll();
            // value(1) gives an empty array if the line is too short, where indexing would go out
            // of range. Comparing the parent keeps out an engine started by another instance of
            // the application.
            const bool engine = cmdline.contains("engine_host.py") && fields.value(1) == self.toLatin1();
            // Entries are separated by zero bytes. Splitting and comparing whole entries keeps an
            // install root "/tmp/a" from matching "/tmp/ab", which a plain text search would
            // accept. The environment is read only if the command line already fits.
            const bool worker = cmdline.contains("mocap-nogui") && env.readAll().split('\0').contains(root);
            // Arguments in cmdline are separated by zero bytes too; spaces make the entry readable
            // as text.
            if (engine || worker)
                out << pid + QStringLiteral(" ") +
                           QString::fromUtf8(cmdline).replace(QChar('\0'), QChar(' '));
        }
        return out;
    }

    // The takes run one after the other from a single "Process all Takes" click, so the waits
    // follow the order calibration, walk, jump. Jump is then used three times: stopped, failed,
    // and left running for the quit.
    void planProcess() {
        openRecentProject(QStringLiteral("Demo"));
        // The generation ran at the start; local processing is available once it has ended well.
        step(
            QStringLiteral("local processing available"),
            [this] {
                // The backend may not be there yet, so the pointer is tested before its property
                // is read. The button must be clickable as well, because the action clicks it
                // without further waiting.
                QObject* runs = backend("mcTakeRunsManager");
                return !isOpen("globalWarningDialog") && runs &&
                       runs->property("serviceIsAvailable").toBool() && clickable(item("processAllButton"));
            },
            [this] {
                check(!prop("genProgressBar", "visible").toBool(),
                      QStringLiteral("generation progress hidden"));
                check(prop("demoEngineLabel", "visible").toBool(),
                      QStringLiteral("demonstration engine named"));
                click(item("processAllButton"), QStringLiteral("Process all Takes"));
            },
            120000);
        // Waiting for progress above 10, not just for "Running", puts the queue check and the
        // picture well inside the run.
        step(
            QStringLiteral("calibration running"),
            [this] { return status("calibration") == "Running" && progress("calibration") > 10; },
            [this] {
                // Both action takes must still be waiting while the calibration works, which shows
                // that the runs do not overlap.
                check(status("walk") == "Queued" && status("jump") == "Queued",
                      QStringLiteral("the action takes wait: %1, %2").arg(status("walk"), status("jump")));
                shot(QStringLiteral("local-run-in-progress.png"));
            },
            60000);
        step(
            QStringLiteral("calibration completed"), [this] { return status("calibration") == "Completed"; },
            [this] {
                // Project and backend may each be null. The state then stays empty and the check
                // below fails with a message instead of the driver crashing.
                QObject* project =
                    backend("mcProjectManager")
                        ? qvariant_cast<QObject*>(backend("mcProjectManager")->property("project"))
                        : nullptr;
                QString state;
                // The project is known here only as a QObject, so the method is called by name.
                // The return type given must match the declared one, or the call fails and leaves
                // the state empty.
                if (project)
                    QMetaObject::invokeMethod(project, "getCalibrationState", Q_RETURN_ARG(QString, state));
                check(state == "Extrinsic", QStringLiteral("active calibration: %1").arg(state));
                check(prop("calibStatusDot", "color").value<QColor>() == QColor("#4caf50"),
                      QStringLiteral("status dot green"));
            },
            120000);
        pause(500);
        // The condition is always true: the step exists to put the picture behind the pause in the
        // sequence.
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("local-calibration-completed.png")); });
        // No click is needed for walk, since it was queued together with the calibration.
        step(
            QStringLiteral("walk completed"), [this] { return status("walk") == "Completed"; },
            [this] { line(QStringLiteral("OK statuses: ") + statuses()); }, 240000);
        // Abort the next one while its engine works.
        step(
            QStringLiteral("jump running"),
            [this] { return status("jump") == "Running" && progress("jump") >= 20; },
            [this] { click(rowItem("jump", "stopButton"), QStringLiteral("stop")); }, 120000);
        step(
            QStringLiteral("stop question"), [this] { return isOpen("globalYesNoDialog"); },
            [this] {
                answerYes(QStringLiteral("Take still processing, do you wish to cancel?"));
                // Started after the confirming click, so the time measured is that from the user's
                // answer to the finished abort, without the wait for the question.
                m_clock.start();
            });
        // The row's status and message are not enough: the engine and its workers must be gone
        // from the process list as well before the abort counts as complete.
        step(
            QStringLiteral("jump aborted"),
            [this] {
                return status("jump") == "Aborted" &&
                       takeValue("jump", "runProgressMsg").toString() == "Job aborted by user" &&
                       runProcesses().isEmpty();
            },
            [this] {
                // The limit is 10 seconds while the step waits up to 15. An abort that takes 12
                // seconds is thus reported here with its measured time, and not as a step that ran
                // out of time.
                check(m_clock.elapsed() < 10000, QStringLiteral("aborted in %1 ms").arg(m_clock.elapsed()));
                shot(QStringLiteral("local-run-aborted.png"));
                // An engine failure from the next run on.
                QFile flag(qEnvironmentVariable("VORN_LOCAL_FAIL_FLAG"));
                // Opening for writing replaces earlier content. The file is closed when it goes
                // out of scope at the end of this action, so the content is written out before the
                // next step starts a run.
                check(flag.open(QIODevice::WriteOnly) && flag.write("OpsZoroz") > 0,
                      QStringLiteral("engine failure injected"));
            },
            15000);
        pause(300);
        step(
            QStringLiteral("process jump"), [this] { return clickable(rowItem("jump", "processButton")); },
            [this] { reprocess("jump"); });
        step(
            QStringLiteral("jump failed"), [this] { return status("jump") == "Failed"; },
            [this] {
                const QString msg = takeValue("jump", "runStatusMessage").toString();
                // Prefix, code and text are looked for separately, so the number after "VN_" may
                // vary. Only the log line is cut to 60 characters; the checks use the whole
                // message.
                check(msg.startsWith("Run Error: ") && msg.contains("VN_") &&
                          msg.contains("Failed to compute the motion of the actors"),
                      QStringLiteral("failure shown: %1").arg(msg.left(60)));
                // Without this the next run of jump would meet the injected failure too and might
                // not be running when the window is closed.
                QFile::remove(qEnvironmentVariable("VORN_LOCAL_FAIL_FLAG"));
                shot(QStringLiteral("local-run-failed.png"));
            },
            120000);
        pause(300);
        step(
            QStringLiteral("process jump again"),
            [this] { return clickable(rowItem("jump", "processButton")); }, [this] { reprocess("jump"); });
        // The close is queued, so this action returns before the window handles it, and the
        // question it raises can be answered by the next step.
        step(
            QStringLiteral("jump running again"), [this] { return status("jump") == "Running"; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); }, 60000);
        // The question appears because jump is still running; in the other scenarios the window
        // closes with no run active and goes straight to the closing dialog.
        step(
            QStringLiteral("quit question"), [this] { return isOpen("globalYesNoDialog"); },
            [this] {
                shot(QStringLiteral("local-run-quit-asks.png"));
                answerYes(QStringLiteral(
                    "Processing will be cancelled if the application is closed, do you wish to proceed?"));
            });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("OK closing dialog shown"));
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    // Needs the Demo project as the "process" scenario leaves it, including the run that the quit
    // cut short.
    void planReopen() {
        openRecentProject(QStringLiteral("Demo"));
        // A status that is not empty shows that the take rows have been filled; before that the
        // checks would read empty values.
        step(
            QStringLiteral("rows"),
            [this] { return !isOpen("globalWarningDialog") && !status("jump").isEmpty(); },
            [this] {
                check(status("jump") == "Aborted", QStringLiteral("jump: %1").arg(status("jump")));
                // After reopening the message is the plain "Aborted", unlike the "Job aborted by
                // user" that a stop from the row gives during a session.
                check(takeValue("jump", "runProgressMsg").toString() == "Aborted",
                      QStringLiteral("message: %1").arg(takeValue("jump", "runProgressMsg").toString()));
                check(status("walk") == "Completed" && status("calibration") == "Completed",
                      QStringLiteral("the others stay completed"));
                shot(QStringLiteral("local-run-reopened-aborted.png"));
            });
        editThenUpdate(QStringLiteral("walk"));
        // Walk was already "Completed" before the update. The wait means the new run only because
        // editThenUpdate() ends with a step that has seen the take queued or running again.
        step(
            QStringLiteral("walk updated"), [this] { return status("walk") == "Completed"; },
            [this] {
                line(QStringLiteral("OK statuses: ") + statuses());
                shot(QStringLiteral("local-run-updated.png"));
                QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            },
            240000);
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    // No take row offers Edit or Update.
    bool noEditOrUpdate() const {
        // Looks at all three rows, since an editor open for one take must block the others too. A
        // button that does not exist counts as not offered.
        for (const QString& t :
             {QStringLiteral("calibration"), QStringLiteral("walk"), QStringLiteral("jump")})
            for (const char* b : {"editButton", "updateButton"})
                if (QQuickItem* i = rowItem(t, b); i && i->isVisible())
                    return false;
        return true;
    }
    // Weaker than clickable(): it ignores dialogs, size and the enabled state, which suits
    // indicators that are looked at and never clicked.
    bool shown(const QString& take, const char* name) const {
        QQuickItem* i = rowItem(take, name);
        return i && i->isVisible();
    }
    // The take's Edit clicked with the pointer, the editor (stand-in) loading, open and closed by itself,
    // then Update clicked: the take is processed again with the edited tracks.
    void editThenUpdate(const QString& take) {
        // The take's name is captured by value because the steps run after this method has
        // returned, when the reference it was given may no longer be valid.
        step(
            QStringLiteral("Edit offered"), [this, take] { return clickable(rowItem(take, "editButton")); },
            [this, take] { xClick(rowItem(take, "editButton"), QStringLiteral("Edit of ") + take); });
        step(
            QStringLiteral("editor loading"), [this, take] { return shown(take, "editorLoadingIndicator"); },
            [this] {
                check(noEditOrUpdate(), QStringLiteral("no row offers Edit or Update while it loads"));
            });
        step(
            QStringLiteral("editor open"), [this, take] { return shown(take, "editorRunningIndicator"); },
            [this] {
                check(noEditOrUpdate(), QStringLiteral("no row offers Edit or Update while it is open"));
                shot(QStringLiteral("local-run-editor-open.png"));
            },
            30000);
        // The hidden indicator alone does not show that the edit has been taken up; Update must
        // also be clickable, as it is clicked next.
        step(
            QStringLiteral("editor closed"),
            [this, take] {
                return !shown(take, "editorRunningIndicator") && clickable(rowItem(take, "updateButton"));
            },
            [this, take] { xClick(rowItem(take, "updateButton"), QStringLiteral("Update of ") + take); },
            30000);
        step(
            QStringLiteral("overwrite question"), [this] { return isOpen("globalYesNoDialog"); },
            [this] {
                const QString asked = prop("globalYesNoDialog", "question").toString();
                check(asked ==
                          QStringLiteral("Proceeding with this action will overwrite your current result. "
                                         "Do you want to continue?"),
                      QStringLiteral("asked: '%1'").arg(asked));
                shot(QStringLiteral("local-run-update-asks.png"));
                auto* dialog = obj("globalYesNoDialog");
                xClick(dialog ? dialog->findChild<QQuickItem*>(QStringLiteral("yesButton")) : nullptr,
                       QStringLiteral("Ok"));
            });
        // Either state proves that a new run was accepted, so it does not matter whether the take
        // has to wait first. The caller's wait for "Completed" relies on this.
        step(
            QStringLiteral("update running"),
            [this, take] { return status(take) == "Queued" || status(take) == "Running"; },
            [this, take] { line(QStringLiteral("OK %1 processed again: %2").arg(take, status(take))); });
    }

    // The open engine on the calibration take, started from its row as a user would: the run ends
    // "Failed" with the engine's own code and text on the row, and no calibration becomes active.
    void planOpenEngineFailure(const QString& code, const QString& text, const QString& shotName) {
        openRecentProject(QStringLiteral("Demo"));
        step(
            QStringLiteral("local processing available"),
            [this] {
                // Tests the calibration row's own button, because this scenario starts that one
                // take and not all of them.
                QObject* runs = backend("mcTakeRunsManager");
                return !isOpen("globalWarningDialog") && runs &&
                       runs->property("serviceIsAvailable").toBool() &&
                       clickable(rowItem("calibration", "processButton"));
            },
            [this] {
                check(!prop("demoEngineLabel", "visible").toBool(),
                      QStringLiteral("the open engine is not called the demonstration engine"));
                click(rowItem("calibration", "processButton"), QStringLiteral("Process calibration"));
            },
            120000);
        step(
            QStringLiteral("calibration running"), [this] { return status("calibration") == "Running"; },
            [this] { line(QStringLiteral("OK statuses: ") + statuses()); }, 60000);
        // Waits for any final state, not just the expected one. A run that wrongly completes is
        // then reported at once by the status check, instead of after the full 400 seconds.
        step(
            QStringLiteral("calibration failed"),
            [this] {
                const QString s = status("calibration");
                return s == "Failed" || s == "Completed" || s == "Aborted";
            },
            [this, code, text] {
                const QString msg = takeValue("calibration", "runStatusMessage").toString();
                check(status("calibration") == "Failed",
                      QStringLiteral("status: %1").arg(status("calibration")));
                check(msg.contains(code) && msg.contains(text), QStringLiteral("failure shown: %1").arg(msg));
                QObject* project =
                    backend("mcProjectManager")
                        ? qvariant_cast<QObject*>(backend("mcProjectManager")->property("project"))
                        : nullptr;
                QString state;
                if (project)
                    QMetaObject::invokeMethod(project, "getCalibrationState", Q_RETURN_ARG(QString, state));
                // Any state but "Extrinsic" passes, the empty one included; the failed run must
                // not have left a calibration in use.
                check(state != "Extrinsic", QStringLiteral("no calibration active: %1").arg(state));
            },
            400000);
        // The message is the tooltip of the row's status light, as the user reads it.
        step(
            QStringLiteral("hover status light"), [this] { return noDialog(); },
            [this] {
                QQuickItem* light = rowItem("calibration", "statusLight");
                check(light != nullptr, QStringLiteral("status light found"));
                // The check reports a missing light, but the pointer still has to be tested before
                // it is used.
                if (light)
                    QTest::mouseMove(
                        window(),
                        light->mapToScene(QPointF(light->width() / 2, light->height() / 2)).toPoint());
            });
        // Confirms that the pointer movement has reached the light's hover area; the pause after
        // it leaves 800 ms for the tip to show before the picture.
        step(
            QStringLiteral("status tip shown"),
            [this] {
                QQuickItem* tip = findItem(rowItem("calibration", "statusLight"), QStringLiteral("hoverTip"));
                return tip && tip->property("hovered").toBool();
            },
            [] {}, 10000);
        pause(800);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this, shotName] {
                shot(shotName);
                QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    // Runs from the confirmed stop of jump to its abort; it has no meaning before the "stop
    // question" step has started it.
    QElapsedTimer m_clock;
};

// Without the variable no driver is created and the program runs as usual. The value is not
// examined here, so an unknown one still creates a driver, which reports it.
void installDriver() {
    if (qEnvironmentVariableIsSet("VORN_SMOKE_SCENARIO"))
        new LocalRunsDriver();
}

} // namespace

// Qt calls the function while the application object is being constructed, before any window
// exists. That is why the plans begin by waiting for the interface.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

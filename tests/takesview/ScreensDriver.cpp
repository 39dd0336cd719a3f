// Drives the real application through what the takes screens tell a user: the reason under every
// invalid candidate take and file of a folder import, the tool tips of the error icons and of the
// calibration square (the pointer moved over them as a user's would be), names that look like markup
// shown as typed, the take videos panel after a rename, and the warnings of a scan without videos and
// of Open Project on a folder that holds no project. Loaded into the unchanged program with LD_PRELOAD;
// it works only through the window's items (found by objectName), pointer moves, typed keys and QML
// functions.
//
// VORN_SMOKE_SCENARIO: "import-reasons". VORN_IMPORT_FOLDER: the capture folder (see
// import_reasons_screens.sh for its files). VORN_EMPTY_FOLDER: a folder without videos.
// VORN_NO_PROJECT_FOLDER: a folder that is no project. VORN_SMOKE_REPORT, VORN_SMOKE_SHOTS: as for every
// window driver.
#include "WindowDriver.h"

#include <QPointer>
#include <QSignalSpy>

namespace {

// Plans a long walk through the import dialog, the takes screen and two failing requests as queued
// steps, then starts it. Conditions that later steps rest on go through check(), while the texts
// under test go through expect(), which notes a fault and lets the walk go on. Waits for such
// texts are wrapped in within(), so a text that stays away is reported by the step itself. The
// last step reads the collected faults and writes either DONE or a failure. The constant is a take
// name that a rich text label would swallow as tags.
const QString BigName = QStringLiteral("<h1>big<h1>");

class ScreensDriver : public WindowDriver {
public:
    ScreensDriver() {
        m_folder = qEnvironmentVariable("VORN_IMPORT_FOLDER");
        m_emptyFolder = qEnvironmentVariable("VORN_EMPTY_FOLDER");
        m_noProjectFolder = qEnvironmentVariable("VORN_NO_PROJECT_FOLDER");
        // The steps must be queued before start() below; the folders they use are read from the
        // environment first, and are empty strings when not set.
        if (m_scenario == QLatin1String("import-reasons"))
            planImportReasons();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        start();
    }

private:
    // A check that does not end the drive: every fault of the screens is reported in one run, and the
    // run ends without DONE when any was found.
    void expect(bool ok, const QString& what) {
        line((ok ? QStringLiteral("OK ") : QStringLiteral("FAIL ")) + what);
        // Once set it stays set: an OK after a FAIL leaves it true, and the closing step then
        // refuses DONE.
        m_anyFault = m_anyFault || !ok;
    }
    // Ready when `done` holds, or once `ms` have passed since it was first asked (the step then
    // reports the fault itself).
    static std::function<bool()> within(int ms, std::function<bool()> done) {
        // Shared, because a std::function is copied and all copies must measure from the same
        // start. It is started at the first question, not here: all steps are planned at
        // construction, so a clock started here would have run out during the steps before.
        auto clock = std::make_shared<QElapsedTimer>();
        return [ms, done, clock] {
            if (!clock->isValid())
                clock->start();
            // True after `ms` even if `done` never held, so an action behind this must ask its
            // question again before it reports success.
            return done() || clock->elapsed() >= ms;
        };
    }

    // Every visible text item of the window whose text holds the markup-like name, with its format.
    static void collectMarkupTexts(QQuickItem* from, QStringList& offenders, int& seen) {
        for (QQuickItem* c : from->childItems()) {
            // Skips the whole subtree, since children of an invisible item are not drawn either.
            if (!c->isVisible())
                continue;
            // Single-line inputs (QQuickTextInput) are left out: they have no textFormat and draw
            // their text as it is.
            if ((c->inherits("QQuickText") || c->inherits("QQuickTextEdit")) &&
                c->property("text").toString().contains(BigName)) {
                ++seen;
                // AutoText, the default of a Text item, counts as an offender too, because it
                // switches to rich text as soon as the string looks like tags.
                if (c->property("textFormat").toInt() != Qt::PlainText)
                    offenders << QStringLiteral("%1 '%2' (format %3)")
                                     .arg(c->objectName().isEmpty() ? c->metaObject()->className()
                                                                    : c->objectName(),
                                          c->property("text").toString())
                                     .arg(c->property("textFormat").toInt());
            }
            // Goes on below text items as well, as these can have children of their own.
            collectMarkupTexts(c, offenders, seen);
        }
    }
    // Names are drawn as plain text wherever they are shown.
    void checkNamesArePlain(const QString& where, int atLeast) {
        QStringList offenders;
        int seen = 0;
        if (root())
            collectMarkupTexts(root(), offenders, seen);
        // The minimum keeps the check from passing on nothing: with no label found, or no root
        // item, there are no offenders either, but `seen` is 0 and the check fails.
        expect(seen >= atLeast && offenders.isEmpty(),
               QStringLiteral("%1: %2 labels show %3, as plain text%4")
                   .arg(where)
                   .arg(seen)
                   .arg(BigName,
                        offenders.isEmpty() ? QString() : QStringLiteral("; rich: ") + offenders.join("; ")));
    }

    struct HoverCase {
        QString what;
        // A function rather than a pointer, since the cases are listed while planning, long before
        // the rows they point into are made.
        std::function<QQuickItem*()> item;
        QString tip; // empty: the item's own text
    };
    // Moves the pointer over each item as a user would and waits for its tool tip, which must show its
    // message as plain text; then moves away and waits for the tip to go.
    void hoverSteps(const std::vector<HoverCase>& cases) {
        // Three steps for each case: point at the item, judge the tip, wait until it is gone.
        for (const HoverCase& c : cases) {
            // Filled by the first step and read by the other two, hence shared. The QPointer turns
            // null if the view destroys the row in between, and the later steps test for that.
            auto target = std::make_shared<QPointer<QQuickItem>>();
            auto expected = std::make_shared<QString>(c.tip);
            step(
                QStringLiteral("item for the tool tip of ") + c.what, [c] { return c.item() != nullptr; },
                [this, c, target, expected] {
                    *target = c.item();
                    // Read only now, when the item exists. An empty tip in the case means that the
                    // item must repeat its own, possibly cut off, text.
                    if (expected->isEmpty())
                        *expected = (*target)->property("text").toString();
                    // Leaving first makes the move onto the item a fresh entry, even if the
                    // pointer already rests there.
                    pointAway();
                    pointAt(*target);
                });
            step(QStringLiteral("tool tip of %1: '%2'").arg(c.what, c.tip),
                 within(5000,
                        [this, target, expected] { return *target && toolTipShows(*target, *expected); }),
                 [this, c, target, expected] {
                     QObject* tip = *target ? toolTip(*target) : nullptr;
                     // The format belongs to the text item inside the tip, not to the tip itself.
                     QObject* text = tip ? qvariant_cast<QObject*>(tip->property("contentItem")) : nullptr;
                     // Asked again because the step also gets here when the five seconds ran out
                     // without a tip; the line then tells what was shown instead.
                     const bool shows = *target && toolTipShows(*target, *expected);
                     expect(shows && text && text->property("textFormat").toInt() == Qt::PlainText,
                            QStringLiteral("hovering %1 shows '%2' as plain text (shown: %3)")
                                .arg(c.what, *expected,
                                     tip && tip->property("visible").toBool()
                                         ? "'" + tip->property("text").toString() + "'"
                                         : QStringLiteral("no tool tip")));
                     pointAway();
                 });
            step(
                QStringLiteral("tool tip of %1 gone").arg(c.what),
                [this, target] {
                    // A tip that lingers could be mistaken for that of the next item. An item
                    // destroyed meanwhile counts as gone.
                    QObject* tip = *target ? toolTip(*target) : nullptr;
                    return !tip || !tip->property("visible").toBool();
                },
                [] {}, 5000);
        }
    }

    // The reason line under an invalid row: shown, holding the message, below the row's first line.
    void checkReason(const QString& rowName, const QString& reasonName, const QString& firstLineName,
                     const QString& expected) {
        QQuickItem* row = findItem(root(), rowName);
        QQuickItem* reason = findItem(row, reasonName);
        QQuickItem* first = findItem(row, firstLineName);
        // Compared in scene coordinates, as the two items may have different parents. One pixel of
        // slack absorbs rounding: with a first line ending at y = 40, a reason starting at 39
        // passes and one at 38 does not.
        const bool below =
            reason && first &&
            reason->mapToScene(QPointF(0, 0)).y() >= first->mapToScene(QPointF(0, first->height())).y() - 1;
        // The row must have grown with its reason: a text reaching more than a pixel past the
        // row's lower edge would run into the next row.
        const bool inside = row && reason &&
                            reason->mapToScene(QPointF(0, reason->height())).y() <=
                                row->mapToScene(QPointF(0, row->height())).y() + 1;
        expect(reason && reason->property("text").toString() == expected && below && inside &&
                   reason->property("textFormat").toInt() == Qt::PlainText,
               QStringLiteral("%1 shows its reason under it: '%2'")
                   .arg(rowName, reason ? reason->property("text").toString() : QStringLiteral("(none)")));
    }

    // What the import reported and what the progress dialog did, for the report of a dialog that
    // stayed up: a missing FINISHED, a stop that did not close it and a second opening tell apart.
    void watchImportProgress() {
        // Call this before the import is started, since a spy records only what is emitted after
        // its construction. The back end and the dialog must exist by then.
        QObject* dialog = obj("gProgressDialog");
        // Connected by signature text, because the driver knows these objects only as QObject
        // pointers.
        m_reports = std::make_unique<QSignalSpy>(backend("mcImportTakesBackend"),
                                                 SIGNAL(takesImportProgressChanged(QString, int, QString)));
        for (const char* signal :
             {SIGNAL(aboutToShow()), SIGNAL(opened()), SIGNAL(aboutToHide()), SIGNAL(closed())})
            m_dialogSignals.emplace_back(std::make_unique<QSignalSpy>(dialog, signal));
    }
    // Needs watchImportProgress to have run, as m_reports is null before. A result ending in
    // "dialog aboutToShow 1, opened 1, aboutToHide 0, closed 0" tells of a dialog that came up and
    // was not closed again.
    QString importProgressSeen() const {
        QStringList states;
        for (const QList<QVariant>& args : *m_reports)
            states << args.value(0).toString();
        QStringList counts;
        for (const auto& spy : m_dialogSignals)
            counts << QStringLiteral("%1 %2")
                          .arg(QString::fromLatin1(spy->signal().mid(0, spy->signal().indexOf('('))))
                          .arg(spy->count());
        return QStringLiteral("reports %1; dialog %2").arg(states.join(' '), counts.join(", "));
    }

    QString takeIdNamed(const QString& name) const {
        QAbstractItemModel* takes = qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"));
        // An unknown name gives index -1, and value(-1) is an empty id, which the caller checks
        // for.
        return column(takes, "takeId").value(column(takes, "takeName").indexOf(name));
    }

    // --- the scenario ----------------------------------------------------------------------------

    void planImportReasons() {
        // The three messages are compared word for word, first with the line under the row and
        // later with the tool tip of its icon, so a change of wording in the program has to be
        // made here too.
        const QString jumpReason = QStringLiteral(
            "Number of videos in the Take does not match the project setting.(Expected 2 cameras, found 3)");
        const QString runReason =
            QStringLiteral("Video framerate inconsistent with others. The fps difference 5.0 is more than 1");
        const QString cam03Reason =
            QStringLiteral("Camera ID number 3 is not valid. Expected between 1 and 2");

        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"), [this] { return isOpen("newProjectDialog"); }, [] {});
        createProjectSteps(QStringLiteral("ReasonsProject"), 2);
        importSteps(m_folder);
        step(
            QStringLiteral("candidates listed"),
            [this] {
                QObject* b = backend("mcImportTakesBackend");
                return isOpen("gImportFolderDialog") && b && !b->property("isTakesListing").toBool() &&
                       rows(backendModel("mcImportTakesBackend", "validTakesModel")) == 2;
            },
            [this] {
                const QStringList invalid =
                    column(backendModel("mcImportTakesBackend", "invalidTakesModel"), "takeName");
                check(invalid == QStringList({"jump", "run"}),
                      QStringLiteral("invalid candidates: %1").arg(invalid.join(", ")));
                selectCandidate(QStringLiteral("invalid"), QStringLiteral("jump"));
            });
        // Waits for the row on the screen, not for the model, because the reasons are read from
        // the drawn items. cam03 is the last of jump's files and the invalid one.
        step(
            QStringLiteral("files of jump"),
            [this] { return findItem(root(), QStringLiteral("candidateVideo_jump_cam03.mp4")) != nullptr; },
            [this, jumpReason, runReason, cam03Reason] {
                // Each invalid row carries its reason in a line under it.
                const struct {
                    QString row;
                    QString reasonItem;
                    QString firstLine;
                    QString reason;
                } reasons[] = {
                    {"invalidTake_jump", "invalidTakeReason", "invalidTakeErrorIcon", jumpReason},
                    {"invalidTake_run", "invalidTakeReason", "invalidTakeErrorIcon", runReason},
                    {"candidateVideo_jump_cam03.mp4", "invalidVideoReason", "videoValidIcon", cam03Reason},
                };
                // The icon stands for the first line of its row: the reason has to begin at or
                // below the icon's lower edge.
                for (const auto& r : reasons)
                    checkReason(r.row, r.reasonItem, r.firstLine, r.reason);
                QList<QQuickItem*> fileReasons;
                // Searches the file list alone, as the rows of the takes use another name for
                // their reason. The valid files of jump must not carry such a line, so exactly one
                // is expected.
                findAll(findItem(root(), QStringLiteral("candidateVideosList")),
                        QStringLiteral("invalidVideoReason"), fileReasons);
                expect(
                    fileReasons.size() == 1,
                    QStringLiteral("only the invalid file has a reason line (%1)").arg(fileReasons.size()));
            });
        pause(800);
        step(
            QStringLiteral("reasons shot"), [] { return true; },
            [this] { shot(QStringLiteral("import_dialog_reasons.png")); });
        hoverSteps({
            {"the error icon of jump",
             [this] {
                 return itemIn(QStringLiteral("invalidTake_jump"), QStringLiteral("invalidTakeErrorIcon"));
             },
             jumpReason},
            {"the error icon of run",
             [this] {
                 return itemIn(QStringLiteral("invalidTake_run"), QStringLiteral("invalidTakeErrorIcon"));
             },
             runReason},
            {"the error icon of jump_cam03.mp4",
             [this] {
                 return itemIn(QStringLiteral("candidateVideo_jump_cam03.mp4"),
                               QStringLiteral("videoValidIcon"));
             },
             cam03Reason},
        });
        step(
            QStringLiteral("select the take named like markup"), [] { return true; },
            [this] { selectCandidate(QStringLiteral("valid"), BigName); });
        // The second camera's row is waited for, so that both file names can be on the screen when
        // the labels are counted.
        step(
            QStringLiteral("files of the take named like markup"),
            [this] { return findItem(root(), "candidateVideo_" + BigName + "_cam02.mp4") != nullptr; },
            [this] { checkNamesArePlain(QStringLiteral("import dialog"), 3); });
        hoverSteps({
            {"a file name like markup",
             [this] {
                 return itemIn("candidateVideo_" + BigName + "_cam01.mp4",
                               QStringLiteral("videoFileNameLabel"));
             },
             BigName + "_cam01.mp4"},
        });
        step(
            QStringLiteral("import all"), [] { return true; },
            [this] {
                // Before the click, or the first reports and the opening of the dialog would be
                // missed.
                watchImportProgress();
                QMetaObject::invokeMethod(child("gImportFolderDialog", "importAllButton"), "clicked");
            });
        // Closed means gone from the screen: a dialog that is still fading in is not open yet either.
        const auto imported = [this] {
            return rows(qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"))) == 2 &&
                   !prop("gProgressDialog", "visible").toBool();
        };
        // within() gives up at 50 seconds, ahead of the step's own limit of 60, so that the action
        // still runs and can say what was missing.
        step(
            QStringLiteral("imported"), within(50000, imported),
            [this, imported] {
                expect(imported(),
                       QStringLiteral("imported: %1 takes listed, progress dialog %2 (visible %3)")
                           .arg(rows(qobject_cast<QAbstractItemModel*>(backend("mcTakeListModel"))))
                           .arg(isOpen("gProgressDialog") ? "open" : "closed")
                           .arg(prop("gProgressDialog", "visible").toBool()));
                // Written only on failure, to tell an import that never finished from a dialog
                // that did not close.
                if (!imported())
                    line(QStringLiteral("progress of the import: ") + importProgressSeen());
                check(!isOpen("globalWarningDialog"), QStringLiteral("no warning after the import"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "close");
            },
            60000);
        step(
            QStringLiteral("dialog closed"), [this] { return !isOpen("gImportFolderDialog"); },
            [this] {
                const QString id = takeIdNamed(BigName);
                check(!id.isEmpty(), QStringLiteral("the take named like markup is a take"));
                QMetaObject::invokeMethod(obj("takesPane"), "selectTake", Q_ARG(QVariant, id));
            });
        step(
            QStringLiteral("the take named like markup loaded"),
            [this] {
                QList<QQuickItem*> squares;
                if (QQuickItem* pane = findItem(root(), QStringLiteral("takeVideosPane")))
                    findAll(pane, QStringLiteral("calibSquare"), squares);
                QList<QQuickItem*> ids;
                if (QQuickItem* gallery = findItem(root(), QStringLiteral("projectVideosPane")))
                    findAll(gallery, QStringLiteral("videoIdLabel"), ids);
                // Two squares are the loaded take's two cameras; four ids are both takes with two
                // videos each. Counting before the items are made would find too few labels.
                return squares.size() == 2 && ids.size() == 4;
            },
            [this] { checkNamesArePlain(QStringLiteral("takes screen"), 6); }, 60000);
        pause(800);
        hoverSteps({
            {"the calibration square",
             [this] { return itemIn(QStringLiteral("takeVideosPane"), QStringLiteral("calibSquare")); },
             QStringLiteral("Calibration has not been performed.")},
            {"the run status of a take",
             [this] { return itemIn(QStringLiteral("takesPane"), QStringLiteral("unknownStatus")); },
             QStringLiteral("Unknown run status")},
            {"the video id in the gallery's right column",
             [this] {
                 QList<QQuickItem*> ids;
                 findAll(findItem(root(), QStringLiteral("projectVideosPane")),
                         QStringLiteral("videoIdLabel"), ids);
                 QQuickItem* right = nullptr;
                 // Finds the item furthest right by its scene position. With x at 10, 200, 10, 200
                 // it settles on the second, since an equal x does not replace it. No items give
                 // null, and the hover step goes on waiting.
                 for (QQuickItem* i : ids)
                     if (!right || i->mapToScene(QPointF(0, 0)).x() > right->mapToScene(QPointF(0, 0)).x())
                         right = i;
                 return right;
             },
             QString()},
        });
        // Both calls add their steps at this place in the queue. The rename needs the take that
        // was loaded above, so it comes before the scan and the other project folder.
        renameSteps();
        messageSteps();
        step(
            QStringLiteral("close"), [] { return true; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                // Faults noted by expect() are turned into a failure at the very end, when all
                // screens have been visited; DONE is then left out.
                if (m_anyFault) {
                    fail(QStringLiteral("the screens hide what they should tell (FAIL lines above)"));
                    return;
                }
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    // The loaded take renamed in the takes list, typed as a user types: the take videos panel follows.
    void renameSteps() {
        // Looks the label up at each call, so a rebuilt panel does no harm. A missing label gives
        // an empty string, which cannot pass for the new name.
        const auto panelName = [this] {
            QQuickItem* label = itemIn(QStringLiteral("takeVideosPane"), QStringLiteral("takeNameLabel"));
            return label ? label->property("text").toString() : QString();
        };
        step(
            QStringLiteral("rename the loaded take"), [] { return true; },
            [this] {
                // The row is still found by the old name, as its objectName is made from it.
                QQuickItem* row = findItem(root(), "takeRow_" + BigName);
                QQuickItem* editor = findItem(row, QStringLiteral("takeNameEditor"));
                check(editor != nullptr, QStringLiteral("the loaded take's name editor"));
                // check() reports the missing editor but does not leave this action, so the return
                // is needed before the editor is used.
                if (!editor)
                    return;
                QMetaObject::invokeMethod(editor, "startEditing");
                // Typed key by key into the window, so the editor must have the focus from
                // startEditing; Return ends the editing.
                for (const char c : QByteArray("renamed"))
                    QTest::keyClick(window(), c);
                QTest::keyClick(window(), Qt::Key_Return);
            });
        step(QStringLiteral("take videos panel renamed"),
             within(5000, [panelName] { return panelName() == QLatin1String("renamed"); }),
             [this, panelName] {
                 expect(panelName() == QLatin1String("renamed"),
                        QStringLiteral("the take videos panel follows the rename: '%1'").arg(panelName()));
             });
    }

    // What the user asked for gave nothing: the warning dialog says why, in the logged words.
    void messageSteps() {
        const struct {
            QString what;
            // Queues the steps that lead to the message instead of acting at once; it is called
            // while planning.
            std::function<void()> trigger;
            QString message;
        } cases[] = {
            {QStringLiteral("a scan of a folder without videos"), [this] { importSteps(m_emptyFolder); },
             QStringLiteral("No video files found in %1").arg(m_emptyFolder)},
            {QStringLiteral("Open Project on a folder that is no project"),
             [this] {
                 // "&File" > "&Open Project..." opens the folder dialog.
                 step(
                     QStringLiteral("Open Project"), [this] { return obj("openProjectAction") != nullptr; },
                     [this] { QMetaObject::invokeMethod(obj("openProjectAction"), "trigger"); });
                 step(
                     QStringLiteral("project folder dialog open"),
                     [this] { return prop("openProjectFolderDialog", "visible").toBool(); },
                     [this] {
                         QObject* dialog = obj("openProjectFolderDialog");
                         const QUrl url = QUrl::fromLocalFile(m_noProjectFolder);
                         dialog->setProperty("currentFolder", url);
                         // Both folders are set because accepting takes no click on an entry: the
                         // selection has to be in place before accept is invoked.
                         dialog->setProperty("selectedFolder", url);
                         QMetaObject::invokeMethod(dialog, "accept");
                     });
             },
             QStringLiteral("Project not found at path %1").arg(m_noProjectFolder)},
        };
        for (const auto& c : cases) {
            // Has to come before the step below, so that the warning is waited for after the steps
            // that provoke it.
            c.trigger();
            // Copied out of the table, which is a local of this method and gone when the steps
            // run.
            const QString what = c.what;
            const QString message = c.message;
            step(
                QStringLiteral("warning after ") + what,
                within(15000, [this] { return isOpen("globalWarningDialog"); }),
                [this, what, message] {
                    const bool open = isOpen("globalWarningDialog");
                    // The text counts only while the dialog is open; otherwise the report says
                    // "(nothing)".
                    expect(open && warningText() == message,
                           QStringLiteral("%1 warns: '%2'")
                               .arg(what, open ? warningText() : QStringLiteral("(nothing)")));
                    shot(what.startsWith(QLatin1String("Open")) ? QStringLiteral("open_project_warning.png")
                                                                : QStringLiteral("empty_scan_warning.png"));
                    QMetaObject::invokeMethod(obj("globalWarningDialog"), "close");
                    // The scan leaves the import dialog open behind the warning, while Open
                    // Project has none, hence the test.
                    if (isOpen("gImportFolderDialog"))
                        QMetaObject::invokeMethod(obj("gImportFolderDialog"), "close");
                },
                30000);
            // Both dialogs must be gone before the next case, or the old warning would be taken
            // for the new one.
            step(
                QStringLiteral("warning closed after ") + what,
                [this] { return !isOpen("globalWarningDialog") && !isOpen("gImportFolderDialog"); }, [] {});
        }
        step(
            QStringLiteral("the project stays open"), [] { return true; },
            [this] {
                // A refused folder must not have replaced the open project, which the window title
                // shows.
                check(title() == projectTitle(QStringLiteral("ReasonsProject")),
                      QStringLiteral("the project stays open: '%1'").arg(title()));
            });
    }

    QString m_folder;
    QString m_emptyFolder;
    QString m_noProjectFolder;
    bool m_anyFault = false;
    // Null until watchImportProgress runs, just before the import is started.
    std::unique_ptr<QSignalSpy> m_reports;
    // Held by pointer because a QSignalSpy can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QSignalSpy>> m_dialogSignals;
};

void installDriver() {
    // Each driver answers to its own scenario name, so with this one loaded under another name no
    // driver object is made.
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("import-reasons"))
        new ScreensDriver(); // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

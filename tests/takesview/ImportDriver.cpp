// Drives the real application through a folder import as a new user goes through it: a two-camera
// project is created in the new-project dialog, the folder of camera videos is chosen in the folder
// chooser, the candidates are checked, all are imported, and the takes screen shows the takes with their
// durations and the camera videos with thumbnails. Loaded into the unchanged program with LD_PRELOAD;
// it works only through the window's objects (found by objectName), typed keys and QML functions.
//
// VORN_SMOKE_SCENARIO: "import-folder". VORN_IMPORT_FOLDER: the folder to import. VORN_SMOKE_REPORT: one
// line per checked step ("OK ...", "FAIL ...", finally "DONE"). VORN_SMOKE_SHOTS: screenshot folder.
#include "WindowDriver.h"

#include <QAbstractItemModel>

namespace {

// Turns the import walk into a queue of named steps: the constructor plans all of them and then
// calls start(). A step pairs a condition to wait for with an action that checks what is on show
// and sets off the next change, so the order of the calls is the order of the walk. Dialogs and
// models are looked up by name inside the lambdas, when a step runs, because they need not exist
// while the steps are planned. installDriver creates the object while the application object is
// being constructed.
class ImportDriver : public WindowDriver {
public:
    ImportDriver() {
        m_folder = qEnvironmentVariable("VORN_IMPORT_FOLDER");
        if (m_scenario == QLatin1String("import-folder"))
            planImportFolder();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        start();
    }

private:
    // qobject_cast gives null for null and for an object of another type, so a failed lookup can
    // be passed straight in.
    static QAbstractItemModel* model(QObject* o) { return qobject_cast<QAbstractItemModel*>(o); }

    // Runs once, in the constructor, and only queues: the bodies of the lambdas run later, after
    // this method has returned. A local captured here by reference would be dangling by then.
    void planImportFolder() {
        // The empty action makes this step a mere gate. The driver exists before the window does,
        // so window() is tested before it is used.
        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"), [this] { return isOpen("newProjectDialog"); },
            [this] { line(QStringLiteral("OK a new user gets the new-project dialog")); });
        createProjectSteps(QStringLiteral("WalkProject"), 2);
        importButtonSteps([this](QObject* chooser) {
            check(chooser->property("title").toString() == QLatin1String("Please choose an import folder"),
                  QStringLiteral("folder chooser title"));
            pointChooserAt(chooser, m_folder);
        });
        // The chooser has been pointed at the folder but not accepted yet; the next step is ready
        // at once, so this wait is what lets the shot show the folder.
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
                // The row count is asked for as well as the flag, so a listing without a single
                // valid candidate does not pass.
                return isOpen("gImportFolderDialog") && b && !b->property("isTakesListing").toBool() &&
                       rows(backendModel("mcImportTakesBackend", "validTakesModel")) > 0;
            },
            [this] {
                QAbstractItemModel* valid = backendModel("mcImportTakesBackend", "validTakesModel");
                QAbstractItemModel* invalid = backendModel("mcImportTakesBackend", "invalidTakesModel");
                // An exact string comparison: the folder in the environment variable has to be
                // spelled as the dialog reports it, down to a trailing slash.
                check(prop("gImportFolderDialog", "importFolder").toString() == m_folder,
                      QStringLiteral("the dialog scans %1")
                          .arg(prop("gImportFolderDialog", "importFolder").toString()));
                check(column(valid, "takeName") == QStringList{"calib", "walk"},
                      QStringLiteral("valid candidates: %1").arg(column(valid, "takeName").join(", ")));
                check(column(valid, "takeType") == QStringList{"Extrinsic", "Action"},
                      QStringLiteral("their types: %1").arg(column(valid, "takeType").join(", ")));
                const QStringList names = column(invalid, "takeName");
                const QStringList errors = column(invalid, "errorMsg");
                // Both lists come from the same model, so entry i of one belongs to entry i of the
                // other. The lines are written before the check, which leaves the names in the
                // report even when they are not the expected ones.
                for (int i = 0; i < names.size(); ++i)
                    line(QStringLiteral("OK invalid candidate %1: %2").arg(names[i], errors[i]));
                check(names == QStringList({"No name found", "run"}),
                      QStringLiteral("invalid candidates: %1").arg(names.join(", ")));
                // value() gives an empty string for a row that is not there, so a short list fails
                // the check instead of being read out of range.
                check(errors.value(0) == QLatin1String("Take name not found") &&
                          errors.value(1).startsWith(
                              QLatin1String("Number of videos in the Take does not match")),
                      QStringLiteral("their reasons"));
                // Selecting a candidate is what fills takeVideosModel; the next step waits for
                // walk's two files there.
                selectCandidate(QStringLiteral("valid"), QStringLiteral("walk"));
            });
        pause(800);
        step(
            QStringLiteral("files of walk"),
            [this] { return rows(backendModel("mcImportTakesBackend", "takeVideosModel")) == 2; },
            [this] {
                QAbstractItemModel* files = backendModel("mcImportTakesBackend", "takeVideosModel");
                // The condition above counts rows only; the names prove that the two files are
                // walk's and in camera order.
                check(column(files, "videoFileName") == QStringList{"walk_cam01.mp4", "walk_cam02.mp4"},
                      QStringLiteral("walk's files: %1").arg(column(files, "videoFileName").join(", ")));
                shot(QStringLiteral("import_dialog.png"));
                selectCandidate(QStringLiteral("invalid"), QStringLiteral("run"));
            });
        pause(800);
        step(
            QStringLiteral("invalid candidate shown"), [] { return true; },
            [this] {
                QAbstractItemModel* files = backendModel("mcImportTakesBackend", "takeVideosModel");
                // The third file is one more than the two cameras of the project, and its row
                // alone is marked invalid.
                check(column(files, "isValid") == QStringList({"true", "true", "false"}),
                      QStringLiteral("run's third file is invalid: %1")
                          .arg(column(files, "errorMsg").value(2)));
                shot(QStringLiteral("import_dialog_invalid.png"));
                selectCandidate(QStringLiteral("valid"), QStringLiteral("walk"));
                QMetaObject::invokeMethod(obj("gImportFolderDialog"), "selectVideo", Q_ARG(QVariant, 0),
                                          Q_ARG(QVariant, column(files, "videoSource").value(0)));
            });
        // The step after this is ready at once, so the wait is all the time the preview has to
        // appear before its shot.
        pause(2000);
        step(
            QStringLiteral("preview"), [] { return true; },
            [this] {
                shot(QStringLiteral("import_dialog_preview.png"));
                check(prop("gImportFolderDialog", "importAllButton").isValid(),
                      QStringLiteral("import all button"));
                QObject* all = child("gImportFolderDialog", "importAllButton");
                check(all && all->property("enabled").toBool(), QStringLiteral("import all enabled"));
                // Emits the button's signal by name, with no pointer involved. That would work on
                // a disabled button too, hence the check of `enabled` before it.
                QMetaObject::invokeMethod(all, "clicked");
            });
        step(
            QStringLiteral("imported"),
            [this] {
                // Takes in the list are not enough, as the progress dialog may still be up and the
                // counter behind. The back end is used without a null test because "candidates
                // listed" already required it.
                return rows(model(backend("mcTakeListModel"))) == 2 && !isOpen("gProgressDialog") &&
                       backend("mcImportTakesBackend")->property("numFreeTakes").toInt() == 2;
            },
            [this] {
                check(!isOpen("globalWarningDialog"), QStringLiteral("no warning after the import"));
                QAbstractItemModel* valid = backendModel("mcImportTakesBackend", "validTakesModel");
                // Imported candidates keep their rows in the valid list and are only flagged, so
                // the list still has two entries.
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
                // If walk is missing, indexOf gives -1 and value(-1) an empty string, which the
                // check below reports.
                const QString walk = ids.value(names.indexOf(QStringLiteral("walk")));
                check(!walk.isEmpty(), QStringLiteral("walk is a take"));
                QMetaObject::invokeMethod(obj("takesPane"), "selectTake", Q_ARG(QVariant, walk));
            });
        step(
            QStringLiteral("walk loaded with thumbnails"),
            [this] {
                QAbstractItemModel* gallery = backendModel("mcVideoManager", "videosModel");
                const QStringList thumbs = column(gallery, "thumbnailSource");
                // Two rows are walk's own videos; four thumbnails are the two takes with two
                // cameras each. An empty source means that a thumbnail is still to come.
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
                // Queued, so this action has returned before the window handles the close and asks
                // its question.
                QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("OK closing dialog shown"));
                line(QStringLiteral("DONE"));
                // Set together with the DONE line, after the closing dialog has proved that the
                // window still answers.
                m_done = true;
            });
    }

    QString m_folder;
};

// Does nothing for another scenario, so the program then runs as if the library were not loaded.
void installDriver() {
    if (qEnvironmentVariable("VORN_SMOKE_SCENARIO") == QLatin1String("import-folder"))
        new ImportDriver(); // lives as long as the process
}

} // namespace

// Registered when the library is loaded and called by Qt from the constructor of the application
// object, before main() has built a window.
Q_COREAPP_STARTUP_FUNCTION(installDriver)

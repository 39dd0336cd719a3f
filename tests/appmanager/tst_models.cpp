// The list models of the takes screen and the viewport, the runs front over job managers that are not
// available, and the services that answer as unavailable ones.
#include "ActiveVideoUploadsModel.h"
#include "BaseRunData.h"
#include "McCameraViewsModel.h"
#include "McScene3dService.h"
#include "McSyncMediaPlayer.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeRun.h"
#include "McTakeRunsManager.h"
#include "RunStatus.h"
#include "RunType.h"
#include "TestEnv.h"
#include "TrtGenManager.h"
#include "UnavailableTakeJobsManager.h"
#include "VornError.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using vorn::test::LogCapture;
using vorn::test::TestEnv;
using vorn::test::writeTextFile;

namespace {

// Lists the full path of every file and folder below dir, so two calls can be compared to show
// that the code between them added or removed nothing. Hidden entries have to be asked for because
// the take folders made here start with a dot.
QStringList treeOf(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // QDirIterator promises no order, so without the sort two equal trees could compare as
    // different.
    out.sort();
    return out;
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data fills the rows for the
// test of the same name. init and cleanup run around every test and every row, so no row sees the
// files or settings of another.
class TestModels : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;

    // Builds a take in a hidden folder of the test environment; the QObject parent owns it. Only
    // an Action gets a local run with the id run_1, which is what gives it a run folder. The run
    // data is initialised first, then the id and status are written into it.
    McTake* makeTake(QObject* parent, const QString& takeId, const QString& type,
                     const QString& status = {}) {
        auto* take = new McTake(env->path("project/takes/." + takeId), "project", takeId, parent);
        take->setTakeType(type);
        if (type == "Action") {
            take->run()->initRunData(RunType::ActionLocal);
            take->runData()->setRunId("run_1");
        }
        // An empty status is not written, so such a take stands for one that has never been run.
        if (!status.isEmpty())
            take->runData()->setStatus(status);
        return take;
    }
    // A local action run whose 2D tracks pass the check, with or without edited poses.
    void writeValidTracks(McTake* take, bool edited) {
        // The take must come from makeTake with type Action. For a calibration take
        // localActionRunDir returns an empty string, and the paths below would then start at the
        // file system root.
        const QString runDir = McTakeListModel::localActionRunDir(take);
        QVERIFY(writeTextFile(runDir + "/pose2d_track/cam01.json", "{}"));
        QVERIFY(writeTextFile(runDir + "/pose2d_track/cam02.json", "{}"));
        // One edited camera out of two is enough for the take to count as edited: the "valid with
        // edits" row expects the update to be enabled from this single file.
        if (edited)
            QVERIFY(writeTextFile(runDir + "/pose2d_track_edited/cam01.json", "{}"));
    }

private slots:
    // Test mode is switched on before the environment and the settings are touched, so that
    // standard locations point to test folders.
    void init() {
        QStandardPaths::setTestModeEnabled(true);
        env = std::make_unique<TestEnv>();
        // The support contact is read from the settings, and one test stores its own address
        // there. Clearing them keeps the check of the default contact independent of the test
        // order and of earlier runs.
        QSettings().clear();
    }
    // Ends the old environment before the next init starts. Left to the assignment in init, the
    // new TestEnv would be constructed while the old one was still alive.
    void cleanup() { env.reset(); }

    // The views are added as cam03, cam01, cam02 and must come out sorted by camera id, whatever
    // the order of the calls.
    void cameraViewsKeepCameraOrderAndRefuseDuplicates() {
        McCameraViewsModel model;
        // The tester follows the model's signals and checks that row inserts, removals and resets
        // are announced consistently. In QtTest mode a violation fails the running test, though no
        // line below mentions it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy added(&model, &McCameraViewsModel::cameraViewAdded);
        QSignalSpy removed(&model, &McCameraViewsModel::cameraViewRemoved);
        LogCapture log;
        model.addCameraView("cam03", "v3");
        model.addCameraView("cam01", "v1");
        model.addCameraView("cam02", "v2");
        // A second view for cam02 is refused, not merged: the first video id v2 stays, only a
        // warning is logged, and four calls give three added signals.
        model.addCameraView("cam02", "other");
        QStringList order;
        for (const CameraViewItem& item : model.items())
            order << item.cameraId + "=" + item.videoId;
        QCOMPARE(order, QStringList({"cam01=v1", "cam02=v2", "cam03=v3"}));
        QCOMPARE(added.count(), 3);
        QVERIFY(log.contains("Camera view with cameraId cam02 already exists in model."));
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, McCameraViewsModel::IsShowVideoRole).toBool(), true);
        QCOMPARE(model.data(first, McCameraViewsModel::IsShow3DOverlayRole).toBool(), true);
        // QML binds to the name, C++ to the number: Qt::UserRole is 256, so this role is 260.
        QCOMPARE(model.roleNames().value(Qt::UserRole + 4), QByteArray("isShow3DOverlay"));

        // A toggle removes a view that is present and adds one that is not. After the second
        // toggle cam02 is back at index 1, between cam01 and cam03, so adding again sorts it in
        // and does not append it.
        model.toggleCameraView("cam02", "v2");
        QCOMPARE(model.isCameraViewAdded("cam02"), false);
        QCOMPARE(removed.count(), 1);
        QVERIFY(log.contains("Removed camera view: cam02"));
        model.toggleCameraView("cam02", "v2");
        QCOMPARE(model.items().at(1).cameraId, QString("cam02"));
        model.removeCameraView("cam09");
        QVERIFY(log.contains("Camera view with cameraId cam09 not found in model."));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void cameraViewFlagsSignalOnlyRealChanges() {
        McCameraViewsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addCameraView("cam01", "v1");
        model.addCameraView("cam02", "v2");
        // The spy starts after both views are added. Its arguments are the first changed index,
        // the last changed index and the list of changed roles.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        LogCapture log;
        model.setCameraViewVisibility("cam01", true); // already shown
        QCOMPARE(changed.count(), 0);
        // A real change names just its own row and the one role concerned, so a view refreshes no
        // more than it needs.
        model.setCameraViewVisibility("cam02", false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{McCameraViewsModel::IsShowVideoRole});
        // cam01 is still shown and cam02 already hidden. The bulk setter sends one signal spanning
        // rows 0 to 1, not one for each row, so the count goes from 1 to 2.
        model.setAllCameraVisibility(false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 1);
        QVERIFY(log.contains("Set isShowVideo for all cameras to false"));
        // The first bulk call has already logged the message looked for below; without clearing,
        // the negative check would find that old line.
        log.clear();
        model.setAllCameraVisibility(false);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!log.contains("Set isShowVideo for all cameras"));
        model.setAllCamera3DOverlay(false);
        QCOMPARE(model.items().at(0).isShow3DOverlay, false);
        model.setCameraView3DOverlay("cam07", true);
        QVERIFY(log.contains("Camera view with cameraId cam07 not found for setCameraView3DOverlay."));
        model.setCameraViewVisibility("cam07", true);
        QVERIFY(log.contains("Camera view with cameraId cam07 not found for setCameraViewVisibility."));
    }

    // Pins the role numbers as well as the names. Roles start at Qt::UserRole + 1 = 257, so entry
    // i of the list is role 257 + i: entry 22 is 279 and the last one, entry 23, is 280. Inserting
    // a role in the middle would shift all later ones and fail here.
    void takeRolesByNameAndNumber() {
        McTakeListModel model;
        const QHash<int, QByteArray> names = model.roleNames();
        const QList<QByteArray> expected{"takeId",
                                         "takeName",
                                         "take",
                                         "takeType",
                                         "settings",
                                         "numVideos",
                                         "duration",
                                         "runStatus",
                                         "runStatusMessage",
                                         "runProgress",
                                         "runProgressMsg",
                                         "runDir",
                                         "runDirUri",
                                         "videosDir",
                                         "createdDate",
                                         "runStatusColor",
                                         "actionTakeEnableRun",
                                         "actionTakeShowEditorLoading",
                                         "actionTakeShowEditorRunning",
                                         "actionTakeShowEdit",
                                         "actionTakeShowUpdate",
                                         "actionTakeEnableEdit",
                                         "actionTakeEnableUpdate",
                                         "lockHolder"};
        // The sizes are compared first because the loop looks up only the expected names and would
        // not notice an extra role.
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(names.value(257 + i), expected.at(i));
        QCOMPARE(int(McTakeListModel::ActionTakeEnableUpdateRole), 279);
        QCOMPARE(int(McTakeListModel::LockHolderRole), 280); // ours, after the roles QML has always had
    }

    // Statuses without an entry of their own share one fallback, gray and "Not Started". That
    // covers a take never run, unknown text and also Aborting, which is not treated like Aborted.
    void runStatusTable_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("message");
        QTest::addRow("queued") << "Queued"
                                << "orange"
                                << "Run Status: Queued";
        QTest::addRow("running") << "Running"
                                 << "yellow"
                                 << "Run Status: Running";
        QTest::addRow("completed") << "Completed"
                                   << "green"
                                   << "Run Status: Completed";
        QTest::addRow("aborted") << "Aborted"
                                 << "purple"
                                 << "Run Status: Aborted";
        QTest::addRow("aborting") << "Aborting"
                                  << "gray"
                                  << "Run Status: Not Started";
        QTest::addRow("never run") << ""
                                   << "gray"
                                   << "Run Status: Not Started";
        QTest::addRow("unknown text") << "Paused"
                                      << "gray"
                                      << "Run Status: Not Started";
    }
    void runStatusTable() {
        QFETCH(QString, status);
        QFETCH(QString, color);
        QFETCH(QString, message);
        QCOMPARE(McTakeListModel::runStatusColor(status), color);
        // The second argument is the error text of a run. It must not show up in the message for
        // any status in this table; the Failed case is tested on its own below.
        QCOMPARE(McTakeListModel::runStatusMessage(status, "ignored"), message);
    }

    // The default contact is checked before the setting is stored, and the next call already names
    // the new address. The setting is therefore looked up for each message and not kept from an
    // earlier one.
    void failedRunMessageNamesTheSupportSetting() {
        QCOMPARE(McTakeListModel::runStatusColor("Failed"), QString("red"));
        const QString text = McTakeListModel::runStatusMessage("Failed", "Out of memory");
        QVERIFY2(text.startsWith("Run Error: Out of memory\n"), qPrintable(text));
        QCOMPARE(text, "Run Error: Out of memory\nPlease export the diagnostics file and share with " +
                           McTakeListModel::DefaultSupportContact + " for further help");
        QSettings().setValue("support/email", "help@example.org");
        QVERIFY(McTakeListModel::runStatusMessage("Failed", "x").contains("share with help@example.org for"));
    }

    // Each row combines the state of the tracks with an edit session. The flags follow the order
    // in the comment below, which differs from the order of the role numbers, so the roles list in
    // the test has to keep the same order.
    void actionTakeFlags_data() {
        QTest::addColumn<bool>("tracks");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("sessionTake"); // "self", "other" or ""
        QTest::addColumn<QString>("sessionStatus");
        // enableRun, showEdit, enableEdit, showUpdate, enableUpdate, showLoading, showRunning
        QTest::addColumn<QList<bool>>("flags");
        // Valid tracks without edits show the update action but leave it disabled; the next row
        // enables it by adding an edited pose file.
        QTest::addRow("valid, no session") << true << false << ""
                                           << "" << QList<bool>{1, 1, 1, 1, 0, 0, 0};
        QTest::addRow("valid with edits") << true << true << ""
                                          << "" << QList<bool>{1, 1, 1, 1, 1, 0, 0};
        // Without valid tracks there is nothing to edit or update, but the take can still be run,
        // which is how it would get tracks.
        QTest::addRow("no tracks") << false << false << ""
                                   << "" << QList<bool>{1, 0, 0, 0, 0, 0, 0};
        // While its own session is running or loading, a take offers neither run, edit nor update,
        // even with valid tracks and edits. Only the matching indicator is on.
        QTest::addRow("own session running") << true << true << "self"
                                             << "RUNNING" << QList<bool>{0, 0, 0, 0, 0, 0, 1};
        QTest::addRow("own session loading") << true << true << "self"
                                             << "LOADING" << QList<bool>{0, 0, 0, 0, 0, 1, 0};
        // A session on another take leaves this one runnable but hides its edit and update
        // actions. Neither indicator shows, since those belong to the take being edited.
        QTest::addRow("other take's session running") << true << true << "other"
                                                      << "RUNNING" << QList<bool>{1, 0, 0, 0, 0, 0, 0};
        // A finished session counts as no session: the flags equal those of "valid with edits",
        // although the session id still names this take.
        QTest::addRow("own session finished") << true << true << "self"
                                              << "FINISHED" << QList<bool>{1, 1, 1, 1, 1, 0, 0};
    }
    void actionTakeFlags() {
        QFETCH(bool, tracks);
        QFETCH(bool, edited);
        QFETCH(QString, sessionTake);
        QFETCH(QString, sessionStatus);
        QFETCH(QList<bool>, flags);
        QObject owner;
        McTake* take = makeTake(&owner, "take_1", "Action");
        if (tracks)
            writeValidTracks(take, edited);
        // take_9 is an id that no take here has, so it can only match as a foreign session.
        const QString sessionId = sessionTake == "self" ? "take_1" : sessionTake == "other" ? "take_9" : "";
        // The result maps role numbers to values. A role missing from it reads as false below,
        // because an invalid QVariant converts to false.
        const QHash<int, QVariant> got =
            McTakeListModel::computeActionTakeFlags(take, sessionId, sessionStatus);
        const QList<int> roles{
            McTakeListModel::ActionTakeEnableRunRole,        McTakeListModel::ActionTakeShowEditRole,
            McTakeListModel::ActionTakeEnableEditRole,       McTakeListModel::ActionTakeShowUpdateRole,
            McTakeListModel::ActionTakeEnableUpdateRole,     McTakeListModel::ActionTakeShowEditorLoadingRole,
            McTakeListModel::ActionTakeShowEditorRunningRole};
        for (int i = 0; i < roles.size(); ++i)
            QVERIFY2(got.value(roles.at(i)).toBool() == flags.at(i), qPrintable(QString("flag %1").arg(i)));
    }

    // Working out the flags must only read. The folder tree is recorded after the takes are made,
    // as making them may create folders itself, and must be unchanged after repeated calls for
    // both an action and a calibration take.
    void flagsCreateNoFolders() {
        QObject owner;
        McTake* take = makeTake(&owner, "take_1", "Action");
        McTake* calib = makeTake(&owner, "take_2", "Extrinsic");
        const QStringList before = treeOf(env->path("project"));
        for (int i = 0; i < 3; ++i) {
            McTakeListModel::computeActionTakeFlags(take, "", "");
            // The calibration take is given its own running session, so the session case is
            // covered for a type that has no local action run.
            McTakeListModel::computeActionTakeFlags(calib, "take_2", "RUNNING");
        }
        QCOMPARE(treeOf(env->path("project")), before);
        QVERIFY(!QFileInfo::exists(McTakeListModel::localActionRunDir(take)));
        QCOMPARE(McTakeListModel::localActionRunDir(calib), QString());
    }

    // Operations with an unknown or duplicate id log a warning and leave the list as it was; they
    // send no change signal and do not fail.
    void takeListOperationsWarnOnUnknownIds() {
        McTakeListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        LogCapture log;
        model.resetTakesList({"take_1", "take_2"});
        model.addTake("take_2");
        QVERIFY(log.contains("McTakeListModel: addTake: takeId already exists: take_2"));
        model.addTake("take_3");
        QCOMPARE(model.takeIds(), QStringList({"take_1", "take_2", "take_3"}));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.notifyTakePropsChanged("take_9");
        QVERIFY(log.contains("McTakeListModel: notifyTakePropsChanged: takeId not found: take_9"));
        QCOMPARE(changed.count(), 0);
        model.notifyTakePropsChanged("take_2");
        QCOMPARE(changed.count(), 1);
        // A notification names all 24 roles, because the caller does not say which property of the
        // take changed.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>().size(), 24);
        model.removeTake("take_9");
        QVERIFY(log.contains("McTakeListModel: removeTake: takeId not found: take_9"));
        model.removeTake("take_1");
        QCOMPARE(model.takeIds(), QStringList({"take_2", "take_3"}));
        // take_1 is gone, so take_2 is row 0 and take_3 row 1. The signal covers both rows
        // although the session belongs to take_2, since a session on one take also changes the
        // flags of the others.
        model.updateZorozEditSession("take_2", "RUNNING");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.last().at(1).toModelIndex().row(), 1);
        QCOMPARE(model.editSessionTakeId(), QString("take_2"));
    }

    // An entry's position gives its id, so the third entry is take_3. The rows pin the selection:
    // every action that is not completed, queued or running, and at most one calibration, the
    // first that is not completed.
    void incompleteTakes_data() {
        QTest::addColumn<QStringList>("takes"); // type:status
        QTest::addColumn<QStringList>("expected");
        // take_1 is the first open calibration and is chosen, so the second one, take_3, is
        // dropped. The failed action take_4 counts as incomplete just like the two never run.
        QTest::addRow("first calibration then the actions")
            << QStringList{"Extrinsic:", "Action:", "Extrinsic:", "Action:Failed", "Action:"}
            << QStringList{"take_1", "take_2", "take_4", "take_5"};
        QTest::addRow("queued and running left out")
            << QStringList{"Action:Queued", "Extrinsic:", "Action:Running", "Action:Aborted"}
            << QStringList{"take_2", "take_4"};
        // A completed calibration no longer holds the place, so take_3 moves up.
        QTest::addRow("completed first calibration gives the later one")
            << QStringList{"Extrinsic:Completed", "Action:Completed", "Extrinsic:"} << QStringList{"take_3"};
        // take_1 is the first calibration not completed, but it is already queued and so left out.
        // It still holds the place: neither take_2 nor the Intrinsic take_3 is chosen instead, and
        // the result is empty.
        QTest::addRow("a queued first calibration hides the next one")
            << QStringList{"Extrinsic:Queued", "Extrinsic:", "Intrinsic:"} << QStringList{};
    }
    void incompleteTakes() {
        QFETCH(QStringList, takes);
        QFETCH(QStringList, expected);
        QObject owner;
        QList<McTake*> list;
        for (int i = 0; i < takes.size(); ++i) {
            // The colon is required even without a status: "Action:" splits into "Action" and an
            // empty string, so index 1 exists.
            const QStringList parts = takes.at(i).split(':');
            list << makeTake(&owner, QString("take_%1").arg(i + 1), parts.at(0), parts.at(1));
        }
        QStringList got;
        for (McTake* t : McTakeRunsManager::selectIncompleteTakes(list))
            got << t->getTakeId();
        QCOMPARE(got, expected);
    }

    void runsFrontWithoutProcessingRefusesEverything() {
        McTakeRunsManager runs(nullptr);
        // The spy is connected before initialize() because the managers announce their state
        // during that call.
        QSignalSpy available(&runs, &McTakeRunsManager::serviceIsAvailableChanged);
        LogCapture log;
        runs.initialize();
        QCOMPARE(available.count(), 2); // both managers announce their state
        QCOMPARE(runs.getServiceIsAvailable(), false);
        // The front passes on the warning of the local manager; the cloud manager keeps a text of
        // its own, checked next.
        QCOMPARE(runs.getServiceWarningMessage(), QString("Local processing is not installed yet."));
        QCOMPARE(runs.cloudManager()->getWarningMessage(), UnavailableTakeJobsManager::cloudWarningMessage());
        QCOMPARE(runs.hasActiveTakes(), false);

        QObject owner;
        McTake* take = makeTake(&owner, "take_1", "Action");
        // Takes are handed over as QObject pointers in a variant list. The cast makes the variant
        // hold QObject* and not McTake*.
        const QVariantList takes{QVariant::fromValue(static_cast<QObject*>(take))};
        const QVariantMap check = runs.checkTakesValidForProcessing(takes);
        QCOMPARE(check.value("isValid").toBool(), false);
        QCOMPARE(check.value("msg").toString(), QString("Local processing is not installed yet."));
        QVERIFY(log.contains("checkTakesValiForProcessing: Local processing is not installed yet."));
        // Asking the local manager directly gives the same refusal and text as asking through the
        // front.
        const ValidTakeResult one = runs.localManager()->isTakeValidForProcessing(take);
        QCOMPARE(one.isValid, false);
        QCOMPARE(one.msg, QString("Local processing is not installed yet."));

        // Nothing is started, so nothing reports a status or a finished run.
        QSignalSpy status(&runs, &McTakeRunsManager::takeRunStatusChanged);
        QSignalSpy done(&runs, &McTakeRunsManager::actionRunCompleted);
        runs.processTakes(takes);
        runs.processTake(take);
        runs.abortTakeRun("take_1");
        runs.handleAppQuit();
        // Delivers signals and calls that were queued. Otherwise the zero counts below could pass
        // merely because something had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(status.count(), 0);
        QCOMPARE(done.count(), 0);
        // A refused take keeps its empty status, so it still counts as never run and not as
        // failed.
        QCOMPARE(take->getRunStatus(), QString());
        QVERIFY(log.contains("Take take_1 not processed: Local processing is not installed yet."));
    }

    void unavailableServicesAnswerAndSayItOnce() {
        LogCapture log;
        // The cloud service and the uploader are real now: tests/cloud covers them.
        // A generator that is not installed: the generation ends with an error, never as a success.
        TrtGenManager gen;
        // The factory replaces only the generator path in the default configuration and has to be
        // set before start(), which then meets a program that does not exist.
        gen.setConfigFactory([](const QString& log) {
            TrtGenTaskConfig c = TrtGenTaskConfig::defaults(log);
            c.generatorPath = "/nowhere/zoroz-trt-generator";
            return c;
        });
        QSignalSpy genError(&gen, &TrtGenManager::error);
        QSignalSpy genFinished(&gen, &TrtGenManager::finished);
        gen.start();
        // start() does not report the failure itself: the generator counts as running until the
        // event loop, run by the waiting check below, delivers the end.
        QCOMPARE(gen.getRunning(), true);
        QTRY_COMPARE(genFinished.count(), 1);
        QCOMPARE(genError.count(), 1);
        QVERIFY(genError.at(0).at(0).toString().startsWith("AI model gen process failed: "));
        QCOMPARE(gen.getError(), true);
        // Finished is also true after a failure, so a caller has to look at the error state to
        // tell the two apart.
        QCOMPARE(gen.getFinished(), true);
        QCOMPARE(gen.getRunning(), false);
        QVERIFY(log.contains("TRT gen exec path does not exist: /nowhere/zoroz-trt-generator"));

        McScene3dService scene;
        QSignalSpy generated(&scene, &McScene3dService::qmlAnimationGenerated);
        // A missing source file is still answered with the signal, carrying an empty path, so
        // whoever waits for it is not left waiting.
        scene.genQmlAnimationFilesFromGlb("/nowhere/a.glb");
        QTRY_COMPARE(generated.count(), 1);
        QCOMPARE(generated.at(0).at(0).toString(), QString());
        QObject root;
        // The model sits two levels below root, so finding it needs a search through all
        // descendants. Its class is McCameraViewsModel, so part of the class name is enough. The
        // search includes the starting object: "QObject" returns root itself. Root owns both
        // objects and deletes them.
        auto* model = new McCameraViewsModel(new QObject(&root));
        QCOMPARE(scene.findObjectByClass(&root, "McCameraViews"), model);
        QCOMPARE(scene.findObjectByClass(&root, "QObject"), &root);
        QCOMPARE(scene.findObjectByClass(&root, "NoSuchClass"), nullptr);

        McSyncMediaPlayer player;
        // Without video sources the duration is -1, not 0.
        QCOMPARE(player.getDurationMs(), -1);
        QCOMPARE(player.isPlaying(), false);
        QObject item;
        player.registerVideoItemListener("cam01", "v1", &item);
        // The camera id is the key: a second registration is warned about and the count stays at
        // 1. Removing works the same way, the second call finding nothing and leaving the count at
        // 0.
        player.registerVideoItemListener("cam01", "v1", &item);
        QVERIFY(log.contains("CustomVideoItem (camera cam01) is already registered."));
        QCOMPARE(player.getNumVideoSources(), 1);
        player.deregisterVideoItemListener("cam01");
        player.deregisterVideoItemListener("cam01");
        QVERIFY(log.contains("CustomVideoItem (camera cam01) was not found."));
        QCOMPARE(player.getNumVideoSources(), 0);
    }
};

// Supplies main() with an application object, which the event loop behind the waiting checks
// needs.
QTEST_MAIN(TestModels)
#include "tst_models.moc"

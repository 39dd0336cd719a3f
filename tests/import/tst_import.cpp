// Folder import over real video files: the scan and its checks, the parallel parse against a
// sequential one, the import into a real project with the take list watched, disk space, removal.
#include "FileOps.h"
#include "GuiThread.h"
#include "McAppManager.h"
#include "McCameraViewsModel.h"
#include "McContext.h"
#include "McImportTakeModel.h"
#include "McImportTakesBackend.h"
#include "McListModelUpdater.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "McTakeListModel.h"
#include "McTakeVideo.h"
#include "McTakeVideoModel.h"
#include "McVideoManager.h"
#include "McVideosModel.h"
#include "Paths.h"
#include "PreviewTakesScanner.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

using vorn::test::LogCapture;
using vorn::test::TestEnv;
using vorn::test::VideoParams;
using vorn::test::writeVideo;

namespace {

// The defaults let a test give just a name and get a readable 64x48 video at 30 fps. The rows fill
// the fields by position, as in {"walk_cam02.avi", 30.0, 64, 48, true}, so a new field belongs at
// the end.
struct FileSpec {
    QString name;
    double fps = 30.0;
    int width = 64;
    int height = 48;
    bool unreadable = false;
};
using FileSpecs = QList<FileSpec>;

// Stops at the first file that cannot be written. An empty list returns true without touching the
// disk, which the rows with no folder rely on.
bool writeFiles(const QString& dir, const FileSpecs& files) {
    for (const FileSpec& f : files) {
        VideoParams params;
        params.fps = f.fps;
        params.width = f.width;
        params.height = f.height;
        const QString path = dir + "/" + f.name;
        if (!(f.unreadable ? vorn::test::writeUnreadableVideo(path, params) : writeVideo(path, params)))
            return false;
    }
    return true;
}

// Makes a small video look larger than the free space of the drive: a sparse tail after the streams,
// which the demuxer never reads.
bool makeHuge(const QString& path) {
    // The size is taken from the free space at this moment plus 1024 MB, with 1048576 bytes to the
    // MB. With 5000 MB free the file becomes 6024 MB, or 6316621824 bytes. The margin keeps it too
    // large if some space is freed before the import checks.
    const double freeMb = vorn::calcFreeDiskSpaceMb(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.resize(qint64((freeMb + 1024.0) * 1048576.0));
}

// One emission of takesImportProgressChanged, with its arguments in signal order.
struct Report {
    QString state;
    int progress;
    QString message;
};

QList<Report> reportsOf(const QSignalSpy& spy) {
    QList<Report> out;
    for (const QList<QVariant>& args : spy)
        out << Report{args.at(0).toString(), args.at(1).toInt(), args.at(2).toString()};
    return out;
}

QStringList statesOf(const QSignalSpy& spy) {
    QStringList out;
    for (const Report& r : reportsOf(spy))
        out << r.state;
    return out;
}

// Looks in dir itself and not in its subfolders, and sorts by name so that the lists can be
// compared directly. A folder that does not exist gives an empty list.
QStringList fileNames(const QString& dir, const QString& filter) {
    return QDir(dir).entryList({filter}, QDir::Files, QDir::Name);
}

} // namespace

// Lets FileSpecs travel through QVariant, which addColumn and QFETCH need. It has to stand at
// global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(FileSpecs)

class TestImport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Parent of the app manager and the backend, so that resetting it in cleanup deletes both. The
    // raw pointers below do not own anything.
    std::unique_ptr<QObject> owner;
    McImportTakesBackend* backend = nullptr;
    McProject* project = nullptr;

    QString folder(const QString& name) {
        const QString dir = env->path("import/" + name);
        QDir().mkpath(dir);
        return dir;
    }
    // Waits with the event loop running, since the scan goes on after buildPreviewTakesList
    // returns. It returns void because the QTRY macros leave the function with a plain return.
    void scan(const QString& dir) {
        backend->buildPreviewTakesList(dir);
        QTRY_VERIFY_WITH_TIMEOUT(!backend->getIsTakesListing(), 120000);
    }
    // Imports and waits for the closing report; the spy holds every report of this import.
    void importAndWait(const QStringList& names, QSignalSpy& spy) {
        // Looks at the last report, so the spy may still hold reports of an earlier import. A test
        // that compares the full list of states after a second import has to clear the spy first.
        backend->importTakes(names);
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && spy.last().at(0).toString() == "FINISHED", 120000);
        // By the time the closing report has been seen, the backend must already be free for the
        // next import.
        QVERIFY(!backend->isImportRunning());
    }
    QString videosDir() const { return vorn::getProjectDir(project->getProjectId()) + "/videos"; }
    // Returns the first take of that name, or nullptr, so callers check the result before using
    // it.
    McTake* takeNamed(const QString& name) const {
        for (McTake* t : project->getTakes())
            if (t->getTakeName() == name)
                return t;
        return nullptr;
    }
    // Names in row order, so comparing them also checks how the model sorts its candidates.
    QStringList names(const McImportTakeModel* model) const {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row).data(McImportTakeModel::TakeNameRole).toString();
        return out;
    }

private slots:
    void initTestCase() {
        // Has to come before initialize, so that standard locations asked for from here on are
        // Qt's test locations and not the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        qRegisterMetaType<FileSpecs>();
        McProjectManager::Instance()->initialize();
    }
    void init() {
        env = std::make_unique<TestEnv>();
        // Settings outlive a test, so without this a value stored by one test could change the
        // next.
        QSettings().clear();
        owner = std::make_unique<QObject>();
        auto* app = new McAppManager(owner.get());
        // The camera number 2 decides which candidates are valid in the tests below: a take needs
        // two files with camera numbers up to 2.
        QVERIFY(app->createProject({{"cameraType", "Generic"}, {"cameraNumber", 2}, {"runMode", "Local"}}));
        project = McProjectManager::Instance()->getProject();
        QVERIFY(project);
        backend = new McImportTakesBackend(owner.get());
    }
    // The order matters. The singletons outlive the test, so they let go of the project and the
    // views first. Then owner deletes the app manager and the backend, the raw pointers are
    // cleared, and env, which supplied the folders, goes last.
    void cleanup() {
        McContext::Instance()->updateActiveProject(nullptr);
        McProjectManager::Instance()->setViews(nullptr);
        owner.reset();
        backend = nullptr;
        project = nullptr;
        env.reset();
    }

    void walkAndCalibBecomeValidCandidates() {
        const QString dir = folder("session");
        QVERIFY(writeFiles(
            dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}, {"calib_cam01.mp4"}, {"calib_cam02.mp4"}}));
        // The model testers stay attached while the scan fills the models and fail the test if
        // rows change without the proper signals.
        QAbstractItemModelTester validTester(backend->validTakesModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester videosTester(backend->takeVideosModel(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy listing(backend, &McImportTakesBackend::isTakeListingChanged);
        QSignalSpy free(backend, &McImportTakesBackend::numFreeTakesChanged);
        // The dialog hands a "file:" URL over as often as a path.
        backend->buildPreviewTakesList(QUrl::fromLocalFile(dir).toString());
        // The flag must be up as soon as the call returns, or the second call below would not be
        // refused.
        QVERIFY(backend->getIsTakesListing());
        backend->buildPreviewTakesList(dir); // refused while the first runs
        QTRY_VERIFY_WITH_TIMEOUT(!backend->getIsTakesListing(), 120000);
        // One change when the scan starts and one when it ends. Had the second call been accepted
        // too, there would be more.
        QCOMPARE(listing.count(), 2);
        // The folder was given as a URL but is kept as a plain path.
        QCOMPARE(backend->rootFolder(), dir);
        QVERIFY(free.count() >= 1);

        // The takes come sorted by name, although the walk files were written first.
        QCOMPARE(backend->getTakeNames(), QStringList({"calib", "walk"}));
        QCOMPARE(names(backend->validTakesModel()), QStringList({"calib", "walk"}));
        QCOMPARE(backend->invalidTakesModel()->rowCount(), 0);
        QCOMPARE(backend->getNumFreeTakes(), 2);
        const McImportTakeModel* valid = backend->validTakesModel();
        // The type comes from the take name: "calib" gives Extrinsic and "walk" gives Action.
        QCOMPARE(valid->index(0).data(McImportTakeModel::TakeTypeRole).toString(), QString("Extrinsic"));
        QCOMPARE(valid->index(1).data(McImportTakeModel::TakeTypeRole).toString(), QString("Action"));
        QCOMPARE(valid->index(1).data(McImportTakeModel::IsValidRole).toBool(), true);
        QCOMPARE(valid->index(1).data(McImportTakeModel::ErrorMsgRole).toString(), QString());
        // Pins the number of the role together with its name, so inserting a role before it in the
        // enum fails here.
        QCOMPARE(valid->roleNames().value(Qt::UserRole + 3), QByteArray("isImported"));

        // Selecting a take fills the video model, which is the same object before and after; the
        // rows below belong to the walk take.
        backend->setSelectedTake("walk");
        const McVideosModel* videos = backend->takeVideosModel();
        QCOMPARE(videos->rowCount(), 2);
        const QModelIndex first = videos->index(0);
        QCOMPARE(first.data(McVideosModel::CamIdRole).toString(), QString("cam01"));
        QCOMPARE(videos->index(1).data(McVideosModel::CamIdRole).toString(), QString("cam02"));
        QCOMPARE(first.data(McVideosModel::VideoNameRole).toString(), QString("walk_cam01"));
        QCOMPARE(first.data(McVideosModel::VideoFileNameRole).toString(), QString("walk_cam01.mp4"));
        QCOMPARE(first.data(McVideosModel::VideoPathRole).toString(), dir + "/walk_cam01.mp4");
        QCOMPARE(first.data(McVideosModel::VideoSourceRole).toString(),
                 QUrl::fromLocalFile(dir + "/walk_cam01.mp4").toString());
        QCOMPARE(first.data(McVideosModel::ResolutionRole).toString(), QString("64x48"));
        QCOMPARE(first.data(McVideosModel::FpsRole).toDouble(), 30.0);
        QVERIFY(first.data(McVideosModel::DetailTextRole)
                    .toString()
                    .startsWith("Resolution: 64x48\nFps: 30.0\nCodec: "));
        // Checks only the start of the duration, so the digits after 0.3 may differ between codecs
        // and containers.
        QVERIFY(first.data(McVideosModel::DetailTextRole).toString().contains("\nDuration: 0:0.3"));
        LogCapture log;
        // An unknown name clears the list, so the videos of the take selected before do not stay
        // on show.
        backend->setSelectedTake("nothing");
        QCOMPARE(videos->rowCount(), 0);
    }

    void takeTypeIsEditableInTheModel() {
        const QString dir = folder("session");
        QVERIFY(writeFiles(dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}}));
        scan(dir);
        McImportTakeModel* valid = backend->validTakesModel();
        QAbstractItemModelTester tester(valid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(valid->flags(valid->index(0)) & Qt::ItemIsEditable);
        QSignalSpy typeChanged(valid, &McImportTakeModel::takeTypeChanged);
        QSignalSpy dataChanged(valid, &QAbstractItemModel::dataChanged);
        LogCapture log;
        // Two refusals: a type the model does not know, and a role that is not editable. Neither
        // may send a signal.
        QVERIFY(!valid->setData(valid->index(0), "Calibration", McImportTakeModel::TakeTypeRole));
        QVERIFY(!valid->setData(valid->index(0), "walk2", McImportTakeModel::TakeNameRole));
        QCOMPARE(typeChanged.count(), 0);
        QVERIFY(valid->setData(valid->index(0), "Extrinsic", McImportTakeModel::TakeTypeRole));
        QCOMPARE(typeChanged.count(), 1);
        QCOMPARE(dataChanged.count(), 1);
        // The edit has to reach the backend's own candidate, not just the row on display.
        QCOMPARE(backend->previewTake("walk")->takeType, TakeType::Extrinsic);
        // Setting the value it already has counts as success, so the call returns true, yet the
        // signal count stays at 1.
        QVERIFY(valid->setData(valid->index(0), "Extrinsic", McImportTakeModel::TakeTypeRole));
        QCOMPARE(typeChanged.count(), 1); // no change, no signal
    }

    void invalidCandidates_data() {
        QTest::addColumn<FileSpecs>("files");
        QTest::addColumn<QString>("takeName");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        // A file name with nothing but the camera part gets the fixed name "No name found", under
        // which such files are still listed.
        QTest::addRow("no take name")
            << FileSpecs{{"cam01.mp4"}, {"cam02.mp4"}} << "No name found" << false << "Take name not found";
        // Camera 3 is out of range here as well, but the wrong number of files is what gets
        // reported.
        QTest::addRow("three files for two cameras")
            << FileSpecs{{"walk_cam01.mp4"}, {"walk_cam02.mp4"}, {"walk_cam03.mp4"}} << "walk" << false
            << "Number of videos in the Take does not match the project setting.(Expected 2 cameras, found "
               "3)";
        // The number of files is right this time, so the camera number is what fails: 3 in a
        // project with 2 cameras.
        QTest::addRow("camera 3 of 2") << FileSpecs{{"walk_cam01.mp4"}, {"walk_cam03.mp4"}} << "walk" << false
                                       << "Camera ID number is invalid";
        QTest::addRow("unreadable file")
            << FileSpecs{{"walk_cam01.avi"}, {"walk_cam02.avi", 30.0, 64, 48, true}} << "walk" << false
            << "Invalid video files";
        QTest::addRow("two resolutions") << FileSpecs{{"walk_cam01.mp4"}, {"walk_cam02.mp4", 30.0, 80, 60}}
                                         << "walk" << false << "Video files have different resolutions";
        // A gap of exactly 1.0 is already refused, while 29.97 against 30 in the last row is 0.03
        // apart and passes.
        QTest::addRow("30 and 31 fps")
            << FileSpecs{{"walk_cam01.mp4", 30.0}, {"walk_cam02.mp4", 31.0}} << "walk" << false
            << "Video framerate inconsistent with others. The fps difference 1.0 is more than 1";
        QTest::addRow("29.97 and 30 fps")
            << FileSpecs{{"walk_cam01.mp4", 29.97}, {"walk_cam02.mp4", 30.0}} << "walk" << true << "";
    }
    void invalidCandidates() {
        QFETCH(FileSpecs, files);
        QFETCH(QString, takeName);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        const QString dir = folder("session");
        QVERIFY(writeFiles(dir, files));
        scan(dir);
        QCOMPARE(backend->getTakeNames(), QStringList({takeName}));
        // A candidate must stand in one of the two models and be absent from the other, so both
        // are counted.
        const McImportTakeModel* model = valid ? backend->validTakesModel() : backend->invalidTakesModel();
        const McImportTakeModel* other = valid ? backend->invalidTakesModel() : backend->validTakesModel();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(other->rowCount(), 0);
        QCOMPARE(model->index(0).data(McImportTakeModel::IsValidRole).toBool(), valid);
        QCOMPARE(model->index(0).data(McImportTakeModel::ErrorMsgRole).toString(), error);
        // Invalid candidates count as free too: the number is 1 in every row.
        QCOMPARE(backend->getNumFreeTakes(), 1);
    }

    void nestedMixedCaseScanEqualsSequential() {
        const QString dir = folder("nested");
        QVERIFY(writeFiles(dir, {{"a/walk_cam01.MP4"},
                                 {"a/b/walk_cam02.Mov"},
                                 {"c/run_cam01.AVI"},
                                 {"c/d/e/run_cam02.mkv"},
                                 {"c/jump_cam02.mp4"},
                                 {"jump_cam01.mp4"},
                                 {"cam01.mp4"}}));
        QVERIFY(vorn::test::writeTextFile(dir + "/a/notes.txt", "not a video"));
        QVERIFY(vorn::test::writeTextFile(dir + "/a/walk_cam03.mp4.bak", "not a video"));
        // A second name for a file already listed: it is taken once.
        QVERIFY(QFile::link(dir + "/a/walk_cam01.MP4", dir + "/c/walk_cam01_link.mp4"));
        // Seven videos were written, with suffixes in mixed case and down to three folders deep.
        // The text file, the .bak file and the link add nothing to the count.
        const QStringList files = PreviewTakesScanner::collectVideoFiles(dir);
        QCOMPARE(files.size(), 7);

        PreviewScanSettings settings;
        settings.numberOfCameras = 2;
        // One thread gives the reference result. With four threads the files finish in changing
        // order, yet the candidates must come out in the same order and with the same content.
        const auto sequential = PreviewTakesScanner::build(dir, settings, 1);
        const auto parallel = PreviewTakesScanner::build(dir, settings, 4);
        QCOMPARE(parallel.size(), sequential.size());
        for (qsizetype i = 0; i < sequential.size(); ++i) {
            const McPreviewTake& s = *sequential.at(i);
            const McPreviewTake& p = *parallel.at(i);
            QCOMPARE(p.takeName, s.takeName);
            QCOMPARE(p.isValid, s.isValid);
            QCOMPARE(p.errorMsg, s.errorMsg);
            QCOMPARE(p.takeType, s.takeType);
            // Has to come before the loop: it makes sure that the index v is in range in both
            // lists.
            QCOMPARE(p.getNumVideos(), s.getNumVideos());
            for (int v = 0; v < s.getNumVideos(); ++v)
                QCOMPARE(p.videoMetas.at(v).toJson().dump(), s.videoMetas.at(v).toJson().dump());
        }
        // The backend's scan gives the same, also when the scan task holds the global pool's only
        // thread: the parse must not wait for global-pool threads.
        backend->setParseThreads(3);
        // The member saved is initialised before the constructor body lowers the limit, so it
        // holds the old value. The destructor puts that back even if a check leaves the test
        // early.
        struct OneGlobalThread {
            const int saved = QThreadPool::globalInstance()->maxThreadCount();
            OneGlobalThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
            ~OneGlobalThread() { QThreadPool::globalInstance()->setMaxThreadCount(saved); }
        };
        {
            OneGlobalThread oneThread;
            scan(dir);
        }
        QStringList expected;
        for (const auto& t : sequential)
            expected << t->takeName;
        QCOMPARE(backend->getTakeNames(), expected);
        // The two files of each of these takes may lie in different folders, as with jump_cam01 at
        // the top and jump_cam02 under c: they are grouped by name, not by folder.
        QCOMPARE(names(backend->validTakesModel()), QStringList({"jump", "run", "walk"}));
        QCOMPARE(names(backend->invalidTakesModel()), QStringList({"No name found"}));
    }

    // The scan of a folder that does not exist has to end like the others, with the listing flag
    // down again, or scan would time out.
    void missingFolderGivesNoCandidates() {
        LogCapture log;
        scan(env->path("import/absent"));
        QCOMPARE(backend->getTakeNames(), QStringList());
        QVERIFY(log.contains("Failed to list preview takes"));
    }

    // A scan that gives nothing to import says why, in the words it logs.
    void listingTellsWhyNothingWasFound_data() {
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<FileSpecs>("files");
        QTest::addColumn<QStringList>("otherFiles");
        QTest::addColumn<QString>("message"); // "%1" is the folder; empty: no message
        QTest::addRow("empty folder") << true << FileSpecs{} << QStringList{} << "No video files found in %1";
        QTest::addRow("no video among the files")
            << true << FileSpecs{} << QStringList{"walk_cam01.txt", "notes.json"}
            << "No video files found in %1";
        QTest::addRow("not a folder")
            << false << FileSpecs{} << QStringList{} << "Import folder is not a readable folder: %1";
        // A single file is one too few for two cameras, so walk is invalid. It still appears in
        // the list, so no message is sent.
        QTest::addRow("an invalid candidate is something to show")
            << true << FileSpecs{{"walk_cam01.mp4"}} << QStringList{} << QString();
    }
    void listingTellsWhyNothingWasFound() {
        QFETCH(bool, makeFolder);
        QFETCH(FileSpecs, files);
        QFETCH(QStringList, otherFiles);
        QFETCH(QString, message);
        // The rows without a folder have no files either, so nothing below creates the path by
        // accident.
        const QString dir = makeFolder ? folder("told") : env->path("import/absent");
        QVERIFY(writeFiles(dir, files));
        for (const QString& name : otherFiles) {
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        }
        QSignalSpy told(backend, &McImportTakesBackend::takesListingFailed);
        LogCapture log;
        scan(dir);
        if (message.isEmpty()) {
            QCOMPARE(told.count(), 0);
            QCOMPARE(backend->getTakeNames(), QStringList({"walk"}));
            return;
        }
        QCOMPARE(told.count(), 1);
        // The signal and the log must carry the same text, with the folder filled in for %1.
        QCOMPARE(told.first().at(0).toString(), message.arg(dir));
        QVERIFY(log.contains(message.arg(dir)));
    }

    void importCreatesTakesWatchedByTheTakeList() {
        McListModelUpdater views(McTakeListModel::Instance(), McTakeVideoModel::Instance(),
                                 McCameraViewsModel::Instance(), owner.get());
        McProjectManager::Instance()->setViews(&views);
        // Declared after views and so destroyed before it: the manager drops its pointer while the
        // object still exists, also when a failed check returns early.
        struct Detach {
            ~Detach() { McProjectManager::Instance()->setViews(nullptr); }
        } detach;
        QAbstractItemModelTester takeListTester(McTakeListModel::Instance(),
                                                QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester validTester(backend->validTakesModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString dir = folder("session");
        QVERIFY(writeFiles(
            dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}, {"calib_cam01.mp4"}, {"calib_cam02.mp4"}}));
        scan(dir);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        QSignalSpy free(backend, &McImportTakesBackend::numFreeTakesChanged);
        // The names are passed in the opposite order to the one in which the takes are created,
        // which the checks on the take list below confirm.
        importAndWait({"walk", "calib"}, progress);

        const QList<Report> reports = reportsOf(progress);
        QCOMPARE(reports.first().state, QString("STARTED"));
        QCOMPARE(reports.first().progress, 0);
        QCOMPARE(reports.first().message, QString("Importing takes"));
        QCOMPARE(reports.last().progress, 100);
        QCOMPARE(reports.last().message, QString("Importing takes completed"));
        // Every file reports twice, once as it is imported and once as it is added to its take as
        // a camera video: 2 takes x 2 cameras x 2 = 8.
        QCOMPARE(statesOf(progress).count("RUNNING"), 8); // 4 files and 4 camera videos
        int last = 0;
        // Leaves out the closing report, which alone reaches 100. The others may never go back and
        // stop at 95.
        for (const Report& r : reports.mid(0, reports.size() - 1)) {
            QVERIFY(r.progress >= last && r.progress <= 95);
            last = r.progress;
        }
        QCOMPARE(reports.at(1).message, QString("Importing take video cam01"));
        // One signal for the whole import, not one for each take.
        QCOMPARE(free.count(), 1);

        // Map order: calib was found first.
        McTake* calib = takeNamed("calib");
        McTake* walk = takeNamed("walk");
        QVERIFY(calib && walk);
        QCOMPARE(calib->getTakeType(), QString("Extrinsic"));
        QCOMPARE(walk->getTakeType(), QString("Action"));
        // Report 0 is the start and report 1 the file of cam01, so within a take the files come
        // before the camera videos: the first camera video of calib is report 3.
        QVERIFY(reports.at(3).message == "Added camera video cam01 to take " + calib->getTakeId());
        QCOMPARE(McTakeListModel::Instance()->takeIds(),
                 QStringList({calib->getTakeId(), walk->getTakeId()}));
        QCOMPARE(walk->getTakeCameraVideoIds().keys(), QStringList({"cam01", "cam02"}));
        // The iterator may be dereferenced because the line above has already made sure that the
        // key cam02 exists.
        QCOMPARE(*walk->getTakeCameraVideoIds().find("cam02"), QString("walk_cam02"));
        // A QObject gets its events in the thread it belongs to, so the takes the models show have
        // to live in the application's thread. The video below is held to the same rule.
        for (McTake* t : {calib, walk})
            QCOMPARE(t->thread(), qApp->thread());
        McTakeVideo* video = McVideoManager::Instance()->getVideo("walk_cam01");
        QVERIFY(video);
        QCOMPARE(video->thread(), qApp->thread());
        QCOMPARE(fileNames(videosDir(), "*.mp4"),
                 QStringList({"calib_cam01.mp4", "calib_cam02.mp4", "walk_cam01.mp4", "walk_cam02.mp4"}));
        QCOMPARE(backend->previewTake("walk")->isImported, true);
        QCOMPARE(backend->previewTake("walk")->takeId, walk->getTakeId());
        QCOMPARE(backend->getNumFreeTakes(), 0);
        QCOMPARE(backend->validTakesModel()->index(1).data(McImportTakeModel::IsImportedRole).toBool(), true);

        // Removal hands the candidate back; a second removal has nothing to remove.
        const QString walkId = walk->getTakeId();
        backend->removeTake("walk");
        QVERIFY(!project->getTake(walkId));
        QCOMPARE(backend->previewTake("walk")->isImported, false);
        // The import had brought the number of free takes from 2 to 0, and one removal brings it
        // to 1.
        QCOMPARE(backend->getNumFreeTakes(), 1);
        QCOMPARE(McTakeListModel::Instance()->takeIds(), QStringList({calib->getTakeId()}));
        LogCapture log;
        backend->removeTake("walk");
        QVERIFY(log.contains("Take walk is not imported"));
        // A loaded take is refused by the project manager: the candidate stays imported.
        McProjectManager::Instance()->loadTake(calib->getTakeId());
        backend->removeTake("calib");
        QVERIFY(project->getTake(calib->getTakeId()));
        QCOMPARE(backend->previewTake("calib")->isImported, true);
        // Closes the take again, so that the test does not leave a loaded take behind for cleanup.
        McProjectManager::Instance()->closeTake();
    }

    void existingTakeNameGetsSuffix() {
        // Puts a take called walk into the project before the import, without videos.
        QVERIFY(McProjectManager::Instance()->createTake({{"takeType", "Action"}, {"takeName", "walk"}}));
        const QString dir = folder("session");
        QVERIFY(writeFiles(dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}}));
        scan(dir);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        importAndWait({"walk"}, progress);
        McTake* imported = takeNamed("walk_1");
        QVERIFY(imported);
        // The candidate keeps its own name, walk, and is tied to the new take walk_1 by its id.
        QCOMPARE(backend->previewTake("walk")->takeId, imported->getTakeId());
        QCOMPARE(imported->getNumVideos(), 2);
    }

    void nothingToImportReportsStartAndFinish() {
        const QString dir = folder("session");
        QVERIFY(writeFiles(dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}, {"cam01.mp4"}, {"cam02.mp4"}}));
        scan(dir);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        // One name belongs to an invalid candidate and the other to none. Both are passed over
        // without a FAILED report.
        importAndWait({"No name found", "unknown"}, progress);
        QCOMPARE(statesOf(progress), QStringList({"STARTED", "FINISHED"}));
        QCOMPARE(project->getNumTakes(), 0);

        importAndWait({"walk"}, progress);
        QCOMPARE(project->getNumTakes(), 1);
        // The spy still holds the reports of the two imports before, and the comparison below
        // expects exactly one pair.
        progress.clear();
        importAndWait({"walk", "No name found"}, progress); // already imported
        QCOMPARE(statesOf(progress), QStringList({"STARTED", "FINISHED"}));
        QCOMPARE(project->getNumTakes(), 1);
    }

    void twoFilesOfOneCameraAreSkipped() {
        const QString dir = folder("session");
        // "cam1" reads as cam01 too: two files of camera 1, none of camera 2.
        QVERIFY(writeFiles(dir, {{"walk_cam01.mp4"}, {"walk_cam1.mp4"}}));
        scan(dir);
        // The checks of the scan pass: there are two files, as the project expects, and camera
        // number 1 is within range. That both are the same camera shows up only in the import.
        QCOMPARE(backend->previewTake("walk")->isValid, true);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        LogCapture log;
        importAndWait({"walk"}, progress);
        QVERIFY(log.contains("Failed to import all videos for take: walk"));
        QCOMPARE(project->getNumTakes(), 0);
        // The files have been copied into the project by then and stay there, although no take was
        // created.
        QCOMPARE(fileNames(videosDir(), "*.mp4"), QStringList({"walk_cam01.mp4", "walk_cam1.mp4"}));
        QCOMPARE(backend->previewTake("walk")->isImported, false);
        QCOMPARE(statesOf(progress).first(), QString("STARTED"));
        QCOMPARE(statesOf(progress).last(), QString("FINISHED"));
        QVERIFY(!statesOf(progress).contains("FAILED"));
    }

    void existingProjectVideoIsReusedAndNotCounted() {
        const QString first = folder("first");
        QVERIFY(writeFiles(first, {{"walk_cam01.avi"}, {"walk_cam02.avi"}}));
        scan(first);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        importAndWait({"walk"}, progress);
        // Taken before the second import, to show afterwards that the project's copy was not
        // replaced.
        const qint64 copiedSize = QFileInfo(videosDir() + "/walk_cam01.avi").size();
        QVERIFY(copiedSize > 0);

        // The same video id again, now larger than the free space: it must neither count nor be copied.
        const QString second = folder("second");
        // "camera02" is read as camera 2 as well, but its file name gives a new video id. So one
        // file of this take is already in the project and the other has to be copied.
        QVERIFY(writeFiles(second, {{"walk_cam01.avi"}, {"walk_camera02.avi"}}));
        QVERIFY(makeHuge(second + "/walk_cam01.avi"));
        scan(second);
        QCOMPARE(backend->previewTake("walk")->isValid, true);
        progress.clear();
        importAndWait({"walk"}, progress);
        QVERIFY(!statesOf(progress).contains("FAILED"));
        // The name walk is taken by the first import, so the second one gets the suffix.
        McTake* again = takeNamed("walk_1");
        QVERIFY(again);
        QCOMPARE(*again->getTakeCameraVideoIds().find("cam01"), QString("walk_cam01"));
        QCOMPARE(*again->getTakeCameraVideoIds().find("cam02"), QString("walk_camera02"));
        // If the huge file had been copied over the old one, the size would have changed.
        QCOMPARE(QFileInfo(videosDir() + "/walk_cam01.avi").size(), copiedSize);
    }

    void notEnoughDiskSpaceCopiesNothing() {
        const QString dir = folder("session");
        QVERIFY(
            writeFiles(dir, {{"walk_cam01.avi"}, {"walk_cam02.avi"}, {"run_cam01.avi"}, {"run_cam02.avi"}}));
        // One of the four files is too large. The space is checked for the whole import before the
        // first copy, so run is not imported either, although it would fit by itself.
        QVERIFY(makeHuge(dir + "/walk_cam02.avi"));
        scan(dir);
        QCOMPARE(backend->validTakesModel()->rowCount(), 2);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        LogCapture log;
        importAndWait({"run", "walk"}, progress);
        const QList<Report> reports = reportsOf(progress);
        // The failure is followed by the closing report all the same, so a listener that waits for
        // FINISHED is released in this case too.
        QCOMPARE(statesOf(progress), QStringList({"STARTED", "FAILED", "FINISHED"}));
        QVERIFY2(reports.at(1).message.startsWith("Not enough disk space. Required: "),
                 qPrintable(reports.at(1).message));
        QVERIFY(reports.at(1).message.contains("MB vs Available: "));
        QCOMPARE(reports.at(1).progress, 95);
        QVERIFY(log.contains("Import takes error: "));
        QVERIFY(log.contains("VN_080_001_0006"));
        QCOMPARE(project->getNumTakes(), 0);
        QCOMPARE(fileNames(videosDir(), "*"), QStringList());
        // Both candidates stay free, so the import can be tried again once there is space.
        QCOMPARE(backend->getNumFreeTakes(), 2);
    }

    void secondImportWhileRunningIsRefused() {
        const QString dir = folder("session");
        QVERIFY(writeFiles(dir, {{"walk_cam01.mp4"}, {"walk_cam02.mp4"}}));
        scan(dir);
        QSignalSpy progress(backend, &McImportTakesBackend::takesImportProgressChanged);
        LogCapture log;
        backend->importTakes({"walk"});
        // The test does not return to the event loop between the two calls, so the first import
        // cannot have reported its end yet.
        backend->importTakes({"walk"});
        QVERIFY(log.contains("Import is already running"));
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toString() == "FINISHED",
                                 120000);
        // A refused call sends no report of its own, so the listener sees a single import.
        QCOMPARE(statesOf(progress).count("STARTED"), 1);
        QCOMPARE(project->getNumTakes(), 1);
    }
};

// Creates the application object and its event loop, which the waits in the tests and the thread
// checks against qApp need.
QTEST_MAIN(TestImport)
#include "tst_import.moc"

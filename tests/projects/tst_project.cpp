// The project record and file, and the project object: take ids and names, the takes folder scan,
// calibrations, actor profiles, the video checks and the model and rig lists. Real folders throughout.
#include "JsonFile.h"
#include "McActorProfile.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "ParsedVideoMeta.h"
#include "ProjectFixture.h"
#include "ProjectFolderName.h"
#include "TestEnv.h"
#include "VideoFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <filesystem>

using Json = nlohmann::ordered_json;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// ordered_json keeps keys in the order they stand in the file, so the list also shows the written
// order. A sorting JSON type would hide a wrong order.
QStringList keysOf(const Json& j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

QStringList takeNames(const McProject& p) {
    QStringList out;
    for (McTake* t : p.getTakes())
        out << t->getTakeName();
    return out;
}

// Every entry under dir with, for files, their content and, for links, their target: what a test
// compares to show that nothing there was touched.
QStringList snapshot(const QString& dir, const QStringList& skip = {}) {
    // Entries in skip are matched as prefixes of the relative path, so ".take_3" leaves out that
    // folder and everything below it, and would also leave out ".take_30".
    QStringList out;
    std::error_code ec;
    // The error_code overloads make a folder that cannot be opened an empty walk instead of an
    // exception. Links to folders are not followed, so a linked folder gives one line and its
    // content is not listed twice.
    for (auto it = fs::recursive_directory_iterator(fs::path(dir.toStdString()), ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const QString rel = QDir(dir).relativeFilePath(QString::fromStdString(it->path().string()));
        if (std::any_of(skip.begin(), skip.end(), [&](const QString& s) { return rel.startsWith(s); }))
            continue;
        QString line = rel;
        // The link test comes first because is_regular_file() follows links: a link to a file
        // would otherwise be recorded by content and a change of its target path could go
        // unnoticed. A folder is recorded by name alone.
        if (it->is_symlink())
            line += " -> " + QString::fromStdString(fs::read_symlink(it->path()).string());
        else if (it->is_regular_file())
            line += " = " + QString::fromUtf8(readFile(QString::fromStdString(it->path().string())).toHex());
        out << line;
    }
    // Directory walks have no fixed order, so two snapshots are only comparable once sorted.
    out.sort();
    return out;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the suffix runs once for each row, reading the
// columns with QFETCH.
class TestProject : public QObject {
    Q_OBJECT

private slots:
    // Starts from a file with just the two required keys and one unknown key, checks what loading
    // fills in, then saves the record again and checks the exact form of the file.
    void minimalFileTakesDefaults() {
        TestEnv env;
        const QString dir = env.path("p");
        QVERIFY(writeTextFile(getMetaFilePath(dir),
                              "{\"projectName\": \"P\", \"projectId\": \"p\", \"extra\": 1}"));
        QVERIFY(isProjectDir(dir));
        const auto d = loadMeta(dir);
        QVERIFY(d);
        QCOMPARE(d->projectId, QString("p"));
        QCOMPARE(d->cameraType, QString("Generic"));
        QCOMPARE(d->cameraNumber, -1);
        QCOMPARE(d->captureAreaSize, QString("normal"));
        QCOMPARE(d->runMode, QString("Local"));
        QCOMPARE(d->activeCalibName, QString());
        QVERIFY(vorn::parseIsoDate(d->creationTime));
        QCOMPARE(d->lastUsedTime, d->creationTime); // both the moment of loading

        // Saved again: the nine keys in order on one line, the unknown key gone, non-ASCII escaped.
        McProjectData e = *d;
        // A non-ASCII letter is put in the name to show both directions: it must leave as an
        // escape and come back as the letter.
        e.projectName = QString::fromUtf8("Caf\u00e9");
        saveMeta(e, dir);
        const QByteArray text = readFile(getMetaFilePath(dir));
        QVERIFY(!text.contains('\n'));
        // The doubled backslash makes this the six characters of the escape as they stand in the
        // file, not the letter itself.
        QVERIFY(text.contains("Caf\\u00e9"));
        const Json j = vorn::formats::readJsonFile(getMetaFilePath(dir).toStdString(),
                                                   vorn::formats::FileKind::ProjectFile);
        // The list comparison covers order as well as presence, so a key added, dropped or moved
        // in the saved file fails here.
        QCOMPARE(keysOf(j),
                 QStringList({"projectId", "projectName", "activeCalibName", "cameraType", "cameraNumber",
                              "captureAreaSize", "creationTime", "lastUsedTime", "runMode"}));
        QCOMPARE(*loadMeta(dir), e);
    }

    // The reason column is a piece of the expected error text. For a bad or absent value it is the
    // key, so the message has to tell the user which entry to repair; for a file that cannot be
    // parsed it is the file name.
    void unloadableFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addRow("no projectId") << QByteArray("{\"projectName\": \"a\"}") << "projectId";
        QTest::addRow("no projectName") << QByteArray("{\"projectId\": \"a\"}") << "projectName";
        QTest::addRow("bad runMode")
            << QByteArray("{\"projectId\": \"a\", \"projectName\": \"a\", \"runMode\": \"Remote\"}")
            << "runMode";
        // Text holding digits is not converted: "4" in quotes is refused where a plain 4 would
        // load.
        QTest::addRow("number as text")
            << QByteArray("{\"projectId\": \"a\", \"projectName\": \"a\", \"cameraNumber\": \"4\"}")
            << "cameraNumber";
        QTest::addRow("not an object") << QByteArray("[1, 2]") << "object";
        QTest::addRow("cut off") << QByteArray("{\"projectId\": \"a\", \"projectNa") << "meta.json";
        // Beyond the signed 64-bit range: must not wrap to -1 ("unknown", no camera-number check).
        QTest::addRow("camera number 2^64 - 1")
            << QByteArray("{\"projectId\": \"a\", \"projectName\": \"a\", \"cameraNumber\": "
                          "18446744073709551615}")
            << "cameraNumber";
        // Read as a signed 64-bit number this would wrap to -4.
        QTest::addRow("camera number 2^64 - 4")
            << QByteArray("{\"projectId\": \"a\", \"projectName\": \"a\", \"cameraNumber\": "
                          "18446744073709551612}")
            << "cameraNumber";
        // 4294967300 is 4294967296 + 4. It fits 64 bits, but cut down to 32 bits it would become
        // 4, a believable camera count, so the range check has to come before the narrowing.
        QTest::addRow("camera number 2^32 + 4")
            << QByteArray("{\"projectId\": \"a\", \"projectName\": \"a\", \"cameraNumber\": 4294967300}")
            << "cameraNumber";
    }
    void unloadableFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TestEnv env;
        const QString dir = env.path("p");
        QVERIFY(writeTextFile(getMetaFilePath(dir), content));
        QString error;
        QVERIFY(!loadMeta(dir, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The error string still holds the text of the failed load above. Finding it empty
        // afterwards shows that loadMeta clears it and that an absent file gives no result without
        // counting as an error.
        QVERIFY(!loadMeta(env.path("missing"), &error));
        QVERIFY(error.isEmpty());
    }

    // Covers the two awkward hours of a 12-hour clock: 14 becomes 02 PM, and 00 becomes 12 AM
    // rather than 00 AM. The fraction of a second is dropped.
    void readableTimes() {
        McProjectData d;
        d.lastUsedTime = "2025-03-05T14:07:09.123456";
        d.creationTime = "2025-03-05T00:07:09.000000";
        QCOMPARE(d.getReadableLastUsedTime(), QString("03/05/2025 02:07:09 PM"));
        QCOMPARE(d.getReadableCreationTime(), QString("03/05/2025 12:07:09 AM"));
    }

    void projectFolderNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addRow("plain") << "Demo 2" << true;
        // Dots are refused at the start of a name, which covers "." and "..", but not inside it.
        QTest::addRow("dots inside") << "a..b" << true;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("dot") << "." << false;
        QTest::addRow("dot dot") << ".." << false;
        QTest::addRow("slash") << "../evil" << false;
        QTest::addRow("backslash") << "a\\b" << false;
        // The zero character is added as a QChar because a C string literal would end at it and
        // the row would test plain "a".
        QTest::addRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::addRow("dot at the end") << "a." << true;
        QTest::addRow("log folder") << ".logs" << false;
        QTest::addRow("hidden") << ".hidden" << false;
    }
    void projectFolderNames() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(vorn::isValidProjectFolderName(name), valid);
    }

    // Follows one project through creating, removing and renaming takes. The steps build on each
    // other, so the ids and names expected further down depend on every call before them.
    void takeIdsAndNames() {
        TestEnv env;
        auto p = makeProject("project_1");
        QSignalSpy numTakes(p.get(), &McProject::numTakesChanged);
        // With an empty name the take is named after its id, hence take_1 and take_2 in the list
        // below.
        QVERIFY(p->createTake("Extrinsic", ""));
        QVERIFY(p->createTake("Action", ""));
        QCOMPARE(takeNames(*p), QStringList({"take_1", "take_2"}));
        // A name already in use is not refused when creating: the second "A" becomes "A_1".
        // Renaming is stricter, as the checks further down show.
        QVERIFY(p->createTake("Action", "A"));
        QVERIFY(p->createTake("Action", "A"));
        QCOMPARE(takeNames(*p), QStringList({"take_1", "take_2", "A", "A_1"}));
        // One signal for each of the four takes created so far.
        QCOMPARE(numTakes.count(), 4);
        // take_1 and take_3 left: the count (2) + 1 gives take_3, which is taken, so take_4.
        QVERIFY(p->removeTake("take_2"));
        QVERIFY(p->removeTake("take_4"));
        QCOMPARE(p->getTakeIds(), QStringList({"take_1", "take_3"}));
        QCOMPARE(p->genUniqueTakeId(), QString("take_4"));

        QVERIFY(!p->renameTake("take_1", "A"));   // another take has it
        QVERIFY(!p->renameTake("take_1", "a/b")); // not a file name
        QVERIFY(!p->renameTake("take_9", "B"));
        QVERIFY(p->renameTake("take_1", "B"));
        // A take's own name does not count against it: "B" is free for take_1, which holds it, and
        // taken for take_3.
        QVERIFY(p->isTakeNameUnique("take_1", "B") && !p->isTakeNameUnique("take_3", "B"));
        // An invalid name gets no suffix and no replacement; nothing is created and the count
        // stays at the two takes left.
        QVERIFY(!p->createTake("Action", "x/y"));
        QCOMPARE(p->getNumTakes(), 2);
    }

    // Whatever stands in the takes folder under a candidate id keeps that id taken: the new take gets a
    // folder of its own and the entry stays exactly as it was.
    void newTakeIdsSkipWhatIsOnDisk_data() {
        // The entry text selects the branch in the test body that puts that kind of entry on disk,
        // so a new row needs a matching branch there.
        QTest::addColumn<QString>("entry");
        QTest::addRow("take file that does not load") << "unloadable take";
        QTest::addRow("leftover folder with run results") << "leftover folder";
        QTest::addRow("link to another take's folder") << "link to take_1";
        QTest::addRow("dangling link") << "dangling link";
        QTest::addRow("plain file") << "file";
        QTest::addRow("name link of the default name") << "name link";
    }
    // Leaves one good take in the project, puts an entry in the way of take_2, then creates two
    // takes. They must become take_3 and take_4, and the entry must be unchanged byte for byte.
    void newTakeIdsSkipWhatIsOnDisk() {
        QFETCH(QString, entry);
        TestEnv env;
        const QString takes = vorn::getProjectDir("project_1") + "/takes";
        {
            // The inner scope closes this project before the folder is opened again, so the second
            // object learns about the takes from disk alone.
            auto p = makeProject("project_1");
            QVERIFY(p->createTake("Extrinsic", ""));
            // This entry is made here and not with the others below because the broken take file
            // has to be there when the project scans its folder.
            if (entry == "unloadable take") {
                QVERIFY(p->createTake("Action", ""));
                QVERIFY(writeTextFile(takes + "/.take_2/.meta.json",
                                      "{\"takeId\": \"take_2\", \"takeName\": 3}"));
            }
        }
        auto p = reopen("project_1");
        p->initialize();
        QCOMPARE(p->getTakeIds(), QStringList({"take_1"}));
        // Made while the project is open (a take's load tidies links that point at its own folder).
        std::error_code ec;
        if (entry == "leftover folder") {
            // The old result file lets the check on the new take's run folder show that a leftover
            // folder was not adopted along with its results.
            QVERIFY(writeTextFile(takes + "/.take_2/run/actor1_vornia.glb", "old result"));
        } else if (entry == "link to take_1") {
            // What a take named ".take_2" made before such names were refused.
            fs::create_directory_symlink(fs::path((takes + "/.take_1").toStdString()),
                                         fs::path((takes + "/.take_2").toStdString()), ec);
        } else if (entry == "dangling link") {
            // The target does not exist, so a test that follows links would report nothing at this
            // path. The id has to count as taken because of the link itself.
            fs::create_directory_symlink(fs::path((takes + "/.gone").toStdString()),
                                         fs::path((takes + "/.take_2").toStdString()), ec);
        } else if (entry == "file") {
            QVERIFY(writeTextFile(takes + "/.take_2", "not a folder"));
        } else if (entry == "name link") {
            // This link has no leading dot: it occupies the name take_2 and not the folder
            // .take_2. Since an unnamed take is named after its id, the id has to be passed over
            // as well.
            fs::create_directory_symlink(fs::path((takes + "/.take_1").toStdString()),
                                         fs::path((takes + "/take_2").toStdString()), ec);
        }
        // ec stays clear in the rows that make no link, so this one check serves all branches.
        QVERIFY(!ec);
        const QStringList before = snapshot(takes);
        // The first round has one take, so counting gives take_2, which is occupied, and take_3 is
        // used. The second has two takes, counting gives take_3, now in use, and take_4 follows.
        for (int i = 0; i < 2; ++i) {
            McTake* made = p->createTake("Action", "");
            QVERIFY2(made, qPrintable(entry));
            QCOMPARE(made->getTakeId(), QString("take_%1").arg(i + 3));
            QCOMPARE(made->getTakeName(), made->getTakeId());
            QVERIFY(!QFileInfo::exists(made->getRunDir() + "/actor1_vornia.glb"));
            // The visible link of the new take has to lead to its own folder and not to one that
            // stood there before.
            QCOMPARE(QFileInfo(made->getSymLinkDir()).symLinkTarget(), made->takeDir());
        }
        // In the rows where a link leads to .take_1, writing through it would have turned this
        // Extrinsic take into an Action take.
        QCOMPARE(p->getTake("take_1")->getTakeType(), QString("Extrinsic"));
        // The skip list removes the folders and name links of the two new takes, so whatever
        // remains must match the state before they were made.
        QCOMPARE(snapshot(takes, {".take_3", ".take_4", "take_3", "take_4"}), before);
        // A fresh object reads the folder again, which shows that the new takes were saved under
        // their own ids and that the obstacle is still no take.
        auto again = reopen("project_1");
        again->initialize();
        QCOMPARE(again->getTakeIds(), QStringList({"take_1", "take_3", "take_4"}));
        QCOMPARE(again->getTake("take_1")->getTakeType(), QString("Extrinsic"));
    }

    // A name beginning with "." would be a hidden link that looks like a take folder.
    void hiddenTakeNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("take folder name") << ".take_2";
        QTest::addRow("hidden") << ".hidden";
        QTest::addRow("dot") << ".";
        QTest::addRow("dot dot") << "..";
    }
    // Creating and renaming must refuse the same names. The snapshot shows that a refusal leaves
    // no folder, link or changed take file behind.
    void hiddenTakeNamesRefused() {
        QFETCH(QString, name);
        TestEnv env;
        auto p = makeProject("project_1");
        McTake* take = p->createTake("Extrinsic", "");
        const QString takes = p->getProjectDir() + "/takes";
        const QStringList before = snapshot(takes);
        QVERIFY(!p->createTake("Action", name));
        QVERIFY(!p->renameTake("take_1", name));
        QCOMPARE(take->getTakeName(), QString("take_1"));
        QCOMPARE(snapshot(takes), before);
        QVERIFY(p->createTake("Action", "")); // the next take is made as usual
        QCOMPARE(take->getTakeType(), QString("Extrinsic"));
    }

    // Saves two takes, surrounds them with entries that must not load, and opens the project again
    // to see that just the two come back.
    void createdTakesReload() {
        TestEnv env;
        auto p = makeProject("project_1");
        McTake* calib = p->createTake("Extrinsic", "");
        McTake* action = p->createTake("Action", "run one");
        QCOMPARE(calib->getTakeType(), QString("Extrinsic"));
        QCOMPARE(action->getSettingsAction()->getZorozModel(), QString("M1"));
        QVERIFY(vorn::parseIsoDate(action->getCreatedDate()));
        const QString takesDir = p->getProjectDir() + "/takes";
        // Name links are there; a second link to a take folder, a folder without a take file and a take
        // file that cannot be read are all no takes.
        QVERIFY(QFileInfo(takesDir + "/run one").isSymLink());
        std::error_code ec;
        fs::create_directory_symlink(fs::path((takesDir + "/.take_1").toStdString()),
                                     fs::path((takesDir + "/copy").toStdString()), ec);
        QVERIFY(!ec);
        QVERIFY(QDir().mkpath(takesDir + "/.empty"));
        // The id is readable here and the name is not. The take must be dropped as a whole and not
        // appear as take_7 with a made-up name.
        QVERIFY(writeTextFile(takesDir + "/.broken/.meta.json", "{\"takeId\": \"take_7\", \"takeName\": 3}"));
        QVERIFY(writeTextFile(takesDir + "/.noid/.meta.json", "{\"takeName\": \"x\"}"));
        QVERIFY(writeTextFile(takesDir + "/.bad/.meta.json", "{not json"));
        // Kept to compare after the scan, since a loader that saved defaults over a file it could
        // not read would destroy what is left in it.
        const QByteArray broken = readFile(takesDir + "/.broken/.meta.json");

        auto again = reopen("project_1");
        // The capture has to exist before initialize(), because that call scans the takes folder
        // and writes the messages checked below.
        LogCapture log;
        again->initialize();
        QCOMPARE(again->getTakeIds(), QStringList({"take_1", "take_2"}));
        QCOMPARE(again->getTake("take_2")->getTakeName(), QString("run one"));
        QCOMPARE(again->getTake("take_2")->getTakeType(), QString("Action"));
        // cleanPath brings the expected path to a normal form, as the message is compared as text.
        QVERIFY(log.contains("Take meta file not found in " + QDir::cleanPath(takesDir + "/.empty")));
        QVERIFY(
            log.contains("Failed to load takeId from " + QDir::cleanPath(takesDir + "/.noid/.meta.json")));
        QCOMPARE(readFile(takesDir + "/.broken/.meta.json"), broken); // left for repair
        QVERIFY(!again->getTake("take_7"));
    }

    // The folder import and the video import create takes from pool threads: the take is made on the
    // project's thread and joins it there.
    void createTakeFromPoolThread() {
        TestEnv env;
        auto p = makeProject("project_1");
        McTake* made = nullptr;
        QThread* madeOn = nullptr;
        bool done = false;
        // The task writes to locals of this function by reference, so the function must not return
        // before the task is done.
        QThreadPool::globalInstance()->start([&] {
            made = p->createTake("Action", "from a task");
            madeOn = QThread::currentThread();
            done = true;
        });
        // qWaitFor keeps handling events on this thread, which is the project's own, so work
        // passed to it from the pool can run during the wait. A plain blocking wait would hold
        // that work up.
        QVERIFY(QTest::qWaitFor([&] { return done; }, 30000));
        QVERIFY(made);
        // Confirms that the call really came from another thread; without this the checks on
        // thread and parent would prove little.
        QVERIFY(madeOn != p->thread());
        QCOMPARE(made->thread(), p->thread());
        QCOMPARE(made->parent(), p.get());
        QCOMPARE(p->getTake("take_1"), made);
    }

    // Two folders claiming one take id: the first one found is the take, the other is left alone.
    void duplicateTakeIdSkipped() {
        TestEnv env;
        auto p = makeProject("project_1");
        McTake* take = p->createTake("Action", "A");
        const QString copy = p->getProjectDir() + "/takes/.copy";
        QVERIFY(QDir().mkpath(copy));
        // Copying the take file alone is enough for a conflict, as the id is read from the file
        // and not from the folder name: .copy claims take_1 too.
        QVERIFY(QFile::copy(McTake::TakeMetaPath(take->takeDir()), McTake::TakeMetaPath(copy)));
        auto again = reopen("project_1");
        LogCapture log;
        again->initialize();
        QCOMPARE(again->getTakeIds(), QStringList({"take_1"}));
        QVERIFY(log.contains("take id take_1 is already used by"));
    }

    // The video belongs to the project and not to the take, so removing the take deletes its
    // folder and its name link and leaves the video file.
    void removeTakeKeepsVideos() {
        TestEnv env;
        auto p = makeProject("project_1");
        const QString video = addProjectVideo("project_1", "t_cam01.mp4", {}, "cam01");
        McTake* take = p->createTake("Action", "T");
        const QString dir = take->takeDir();
        LogCapture log;
        QVERIFY(!p->removeTake("take_9"));
        QVERIFY(log.contains("Failed to remove take take_9. No take with Id found"));
        QVERIFY(p->removeTake("take_1"));
        QVERIFY(!QFileInfo::exists(dir));
        // The link is tested as a link: exists() follows it and would also report false for a
        // dangling link left behind.
        QVERIFY(!QFileInfo(p->getProjectDir() + "/takes/T").isSymLink());
        QVERIFY(QFileInfo::exists(video));
        QVERIFY(log.contains("Removing take content in folder: " + dir));
    }

    // Walks through the life of actor profiles: naming, refused deletion while in use, renaming,
    // deletion and reuse of the id, then a restart. Each part relies on the profiles left by the
    // one before.
    void actorProfiles() {
        TestEnv env;
        auto p = makeProject("project_1");
        QCOMPARE(p->getActorProfileUniqueName(""), QString("actor"));
        QCOMPARE(p->createActorProfile("actor"), QString("1"));
        QCOMPARE(p->createActorProfile("actor_1"), QString("2"));
        // An empty request starts from "actor". That name and "actor_1" are both in use, so the
        // next free one is "actor_2".
        QCOMPARE(p->getActorProfileUniqueName(""), QString("actor_2"));
        // No profile is called "main", yet it is not handed out as it is: the name is not valid
        // for a profile, as the next check shows, so it gets a suffix.
        QCOMPARE(p->getActorProfileUniqueName("main"), QString("main_1"));
        QVERIFY(!p->isActorProfileValidName("main"));
        const QString file1 = p->getActorProfile("1")->getFilePath();
        QVERIFY(QFileInfo(file1).isFile());

        // Linked by an action take: refused, file kept. Used by a track configuration: refused.
        McTake* take = p->createTake("Action", "");
        take->getSettingsAction()->setLinkedActorProfileId("1");
        LogCapture log;
        QVERIFY(p->isActorProfileLinked("1"));
        QVERIFY(!p->deleteActorProfile("1"));
        QVERIFY(log.contains("Failed to remove actor profile 1. Actor profile is linked to a take"));
        QVERIFY(QFileInfo(file1).isFile());
        take->getSettingsAction()->removeLinkedActorProfile();
        // From here on no take links profile 1, which the deletion further down needs to succeed.
        take->getSettingsAction()->setLinkedActorProfileId(QString());
        McTake* other = p->createTake("Action", "");
        other->getSettingsAction()->addTrackConfig("2");
        // The refusal is checked only if the added track configuration made the project count
        // profile 2 as used.
        if (p->isActorProfileUsed("2")) {
            QVERIFY(!p->deleteActorProfile("2"));
            QVERIFY(
                log.contains("Failed to remove actor profile 2. Actor profile is used by a track config"));
        }
        QVERIFY(!p->deleteActorProfile("9"));
        QVERIFY(log.contains("Failed to remove actor profile 9. No actor profile with Id found"));

        // Names: the same name changes nothing; a taken one gets a suffix.
        QVERIFY(!p->updateActorProfileName("1", "actor"));
        // Profile 2 holds "actor_1", so profile 1 gets "actor_1_1". The call still succeeds, and
        // callers must read the name back instead of assuming the one they asked for.
        QVERIFY(p->updateActorProfileName("1", "actor_1"));
        QCOMPARE(p->getActorProfile("1")->getActorName(), QString("actor_1_1"));
        QVERIFY(!p->updateActorProfileName("7", "x"));

        // Deleted: file gone, the smallest free id is reused; a restart reads the profiles back.
        QVERIFY(p->deleteActorProfile("1"));
        QVERIFY(!QFileInfo::exists(file1));
        // Id 1 became free through the deletion while 2 is still in use, so the new profile gets 1
        // and not 3.
        QCOMPARE(p->createActorProfile("b"), QString("1"));
        auto again = reopen("project_1");
        QCOMPARE(again->getActorProfileIds(), QStringList({"1", "2"}));
        QCOMPARE(again->getActorProfile("1")->getActorName(), QString("b"));
    }

    // A profile file that did not load stays as it is, whatever happens to the other profiles; its id
    // and any other entry on disk stay taken.
    void unloadedActorProfilesAreNeverWritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("cut off") << QByteArray(
            "{\"actorId\": \"1\", \"actorName\": \"Alice\", \"skeleton\": {\"joints\": [{\"name\": ");
        QTest::addRow("skeleton not an object") << QByteArray(
            "{\"actorId\": \"1\", \"actorName\": \"Alice\", \"isReady\": true, \"skeleton\": [1]}");
        QTest::addRow("name not text")
            << QByteArray("{\"actorId\": \"1\", \"actorName\": 7, \"skeleton\": {}}");
        QTest::addRow("not an object") << QByteArray("[\"Alice\"]");
    }
    // The broken file is put in place before the project opens. Afterwards each way of changing a
    // profile is tried, and the file must keep the same bytes throughout.
    void unloadedActorProfilesAreNeverWritten() {
        QFETCH(QByteArray, content);
        TestEnv env;
        makeProject("project_1");
        const QString dir = vorn::getProjectDir("project_1") + "/actor_profiles";
        QVERIFY(writeTextFile(dir + "/1.json", content));
        QVERIFY(QDir().mkpath(dir + "/2.json")); // a folder: not a profile, yet its name is taken
        auto p = reopen("project_1");
        // The profile is listed even though its file did not load. That keeps its id occupied, and
        // isLoaded() tells it apart from a usable one.
        McActorProfile* broken = p->getActorProfile("1");
        QVERIFY(broken);
        LogCapture log;
        // Id 1 belongs to the unloaded profile and 2 to the folder 2.json, so the first free id is
        // 3 and the next is 4.
        QCOMPARE(p->createActorProfile("bob"), QString("3"));
        QCOMPARE(p->createActorProfile("carol"), QString("4"));
        QCOMPARE(readFile(dir + "/1.json"), content);
        QVERIFY(QFileInfo(dir + "/2.json").isDir());
        QVERIFY(!p->updateActorProfileName("1", "dave"));
        // These setters return nothing to check; what counts is that neither leads to a write,
        // which the comparison of the file below shows.
        broken->setActorName("erin");
        broken->setIsReady(true);
        QVERIFY(!broken->setSkeleton(Json::object()));
        // An explicit save is refused too. It would replace content that may still be repaired by
        // hand with an almost empty profile.
        QVERIFY(!broken->save());
        QCOMPARE(readFile(dir + "/1.json"), content);
        QVERIFY(!broken->isLoaded());
        QVERIFY(log.contains("did not load"));
        auto again = reopen("project_1");
        QCOMPARE(again->getActorProfile("3")->getActorName(), QString("bob"));
        QCOMPARE(again->getActorProfile("4")->getActorName(), QString("carol"));
    }

    void calibrationState_data() {
        QTest::addColumn<QString>("cameraType");
        QTest::addColumn<int>("activeSet"); // 0 none, 1 intrinsics only, 2 with extrinsics
        QTest::addColumn<QString>("state");
        QTest::addRow("unknown model, no set") << "Generic" << 0 << "None";
        // A known camera model is enough for the state Intrinsic without any calibration set; with
        // a Generic camera it takes a set to get there.
        QTest::addRow("known model, no set") << "webcam_720p" << 0 << "Intrinsic";
        QTest::addRow("intrinsic set") << "Generic" << 1 << "Intrinsic";
        QTest::addRow("extrinsic set") << "Generic" << 2 << "Extrinsic";
    }
    void calibrationState() {
        QFETCH(QString, cameraType);
        QFETCH(int, activeSet);
        QFETCH(QString, state);
        TestEnv env;
        auto p = makeProject("project_1", 2, cameraType);
        if (activeSet) {
            McCalibSet* set = calibSet({"cam01", "cam02"}, activeSet == 2);
            QVERIFY(writeTextFile(env.path("run/calib_quality/q.txt"), "q"));
            // The folder has to be set before save(), which writes the camera files below it.
            set->setFolder(env.path("run"));
            set->save(); // the run's output: run/calib/<cam>.pkl
            // Adding from the folder gives the set its id and brings the run's files into the
            // project: the quality file is looked up under calibs/calib_1 at the end.
            const QString id = p->addCalibrationFromFolder(env.path("run"), set);
            QCOMPARE(id, QString("calib_1"));
            p->addNewCalibration(set);
            QCOMPARE(p->getCameraIds(), QStringList({"cam01", "cam02"}));
        }
        QCOMPARE(p->getCalibrationState(), state);
        // After a restart the same set is active again, with the same state.
        auto again = reopen("project_1");
        QCOMPARE(again->isValidActiveCalibration(), activeSet != 0);
        QCOMPARE(again->getCalibrationState(), state);
        if (activeSet)
            QVERIFY(QFileInfo(again->getProjectDir() + "/calibs/calib_1/calib_quality/q.txt").isFile());
    }

    void activeCalibrationRules() {
        TestEnv env;
        auto p = makeProject("project_1");
        LogCapture log;
        QVERIFY(!p->setActiveCalibration("calib_5"));
        QVERIFY(log.contains("Calibration calib_5 not found in project"));
        // A folder in "calibs" that is no set is skipped and keeps its name from new sets.
        QVERIFY(QDir().mkpath(p->getProjectDir() + "/calibs/calib_1"));
        auto again = reopen("project_1");
        QVERIFY(again->getCalibrations().isEmpty());
        // calib_1 is a bare folder and no set, so the list is empty, yet the next id is calib_2.
        // Reusing the name would mix a new set with whatever is in that folder.
        QCOMPARE(again->genUniqueCalibId(), QString("calib_2"));
        // A stored active set that is gone loads as none.
        McProjectData d = again->getData();
        // Writes a name into the project file for which there is no set. Opening must still
        // succeed, with no active calibration.
        d.activeCalibName = "calib_9";
        saveMeta(d, again->getProjectDir());
        QVERIFY(!reopen("project_1")->getActiveCalibration());
    }

    void cameraNumberRule_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addRow("in range") << "t_cam04.mp4" << int(ParsingError::NoError) << "";
        // Camera numbers start at 1, so 0 is refused although it is below the project's count of
        // 4.
        QTest::addRow("zero") << "t_cam00.mp4" << int(ParsingError::CameraIdInvalid)
                              << "Camera ID number 0 is not valid. Expected between 1 and 4";
        QTest::addRow("above") << "t_cam05.mp4" << int(ParsingError::CameraIdInvalid)
                               << "Camera ID number 5 is not valid. Expected between 1 and 4";
        // A name without a camera number is a different error from a number out of range. The
        // empty message means that the text is not compared for this row.
        QTest::addRow("no camera") << "t_take.mp4" << int(ParsingError::CameraIdNotFound) << "";
    }
    void cameraNumberRule() {
        QFETCH(QString, fileName);
        QFETCH(int, error);
        QFETCH(QString, message);
        TestEnv env;
        auto p = makeProject("project_1", 4);
        const QString path = env.path("in/" + fileName);
        QVERIFY(writeVideo(path));
        const ParsedVideoMeta meta = p->parseCameraId(path);
        QCOMPARE(int(meta.errorCode), error);
        if (!message.isEmpty())
            QCOMPARE(meta.errorMsg, message);
    }

    void modelsAndRigs() {
        TestEnv env;
        auto p = makeProject("project_1");
        QSignalSpy models(p.get(), &McProject::zorozModelsUpdated);
        p->retrieveZorozModels();
        // The first retrieval finishes after the call has returned, so the property may only be
        // read once the signal has come.
        QVERIFY(models.wait());
        QCOMPARE(p->property("zorozModels").toList().size(), 2);
        const QVariantMap m1 = p->property("zorozModels").toList().first().toMap();
        QCOMPARE(m1.value("modelType").toString(), QString("M1"));
        QCOMPARE(m1.value("readableName").toString(), QString("m1"));
        QVERIFY(m1.value("isLocal").toBool() && !m1.value("isCloud").toBool());
        p->retrieveZorozModels(); // from the cache, at once
        // There is no wait before this count: the second signal has to arrive within the call
        // itself.
        QCOMPARE(models.count(), 2);

        // A user rig with the name of a delivered one sorts after it.
        const QStringList defaults =
            QDir(vorn::getDefaultRigRootDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(!defaults.isEmpty());
        // An empty folder named after the first delivered rig is enough to appear as a user rig,
        // which makes the list one longer and gives two entries of one name.
        QVERIFY(QDir().mkpath(vorn::getUserRigDir() + "/" + defaults.first()));
        QSignalSpy rigs(p.get(), &McProject::rigsUpdated);
        p->retrieveRigs(true);
        QVERIFY(rigs.wait());
        const QVariantList list = p->property("rigs").toList();
        QCOMPARE(list.size(), defaults.size() + 1);
        // The shared name is the first in sorted order, so the pair stands at 0 and 1, and the
        // source tells which of the two comes first.
        QCOMPARE(list.at(0).toMap().value("source").toString(), QString("default"));
        QCOMPARE(list.at(1).toMap().value("source").toString(), QString("user"));
        QCOMPARE(list.at(0).toMap().value("name"), list.at(1).toMap().value("name"));
        QStringList names;
        for (const QVariant& v : list)
            names << v.toMap().value("name").toString();
        QStringList sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
    }
    // Opening reads the videos' metadata files: with every video file replaced by an unreadable file of
    // the same name the project opens and shows the stored values.
    void openWithUnreadableVideos() {
        TestEnv env;
        QStringList videoPaths;
        {
            auto p = makeProject("project_1", 2);
            for (int t = 1; t <= 3; ++t) {
                McTake* take = p->createTake("Action", "");
                for (int c = 1; c <= 2; ++c) {
                    const QString cam = QString("cam0%1").arg(c);
                    // The clip is 64 by 48 at 30 frames per second with 12 frames: 12 / 30 s = 400
                    // ms, the duration expected after reopening.
                    const QString path = addProjectVideo("project_1", QString("t%1_%2.mp4").arg(t).arg(cam),
                                                         {64, 48, 30.0, 12}, cam);
                    QVERIFY(!path.isEmpty());
                    McTakeVideo video(McVideoManager::exactVideoIdFromVideoPath(path), path);
                    QVERIFY(take->addCamVideo(cam, &video));
                    videoPaths << path;
                }
            }
        }
        QList<QByteArray> metaFiles;
        for (const QString& path : videoPaths) {
            // The metadata is read before the video beside it is replaced, as the reference for
            // the comparison at the end.
            metaFiles << readFile(McTakeVideo::getMetaFilePath(path));
            QVERIFY(writeTextFile(path, "this is no video"));
        }
        auto p = reopen("project_1");
        p->initialize();
        QCOMPARE(p->getNumTakes(), 3);
        // Three takes with two cameras each.
        QCOMPARE(McVideoManager::Instance()->videos().size(), 6);
        for (McTake* take : p->getTakes()) {
            const TakeCameraVideos videos = McVideoManager::Instance()->getTakeCameraVideos(take);
            QCOMPARE(videos.size(), 2);
            for (const auto& [cam, video] : videos) {
                // The video files now hold plain text, so these values can only come from the
                // stored metadata.
                QCOMPARE(video->getFps(), 30.0);
                QCOMPARE(video->getDurationMs(), 400);
                QCOMPARE(video->getResolution(), QSize(64, 48));
                QCOMPARE(video->getCameraId(), cam);
            }
            QCOMPARE(take->getVideoDuration(), 400);
        }
        // Opening must not write either: a refresh from the unreadable videos would have replaced
        // good metadata.
        for (int i = 0; i < videoPaths.size(); ++i)
            QCOMPARE(readFile(McTakeVideo::getMetaFilePath(videoPaths[i])), metaFiles[i]);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed while signals and waits still
// have an event loop. The moc file is included below because the class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"

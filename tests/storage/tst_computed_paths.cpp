// The path functions that only compute: each gives what its creating twin gives, and creates nothing.
#include "Paths.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>

using namespace vorn;

// Compares each function of vorn::paths that only works out a path with the function that also
// creates the folder. Every row carries such a pair and the expected path below the home folder;
// the test calls the computing one first, checks that the disk is untouched, and only then calls
// the creating one. A separate slot covers the helpers that start from the path of a take folder
// instead of project and take names.
class TestComputedPaths : public QObject {
    Q_OBJECT
private slots:
    void sameAsCreatingAndCreatesNothing_data();
    void sameAsCreatingAndCreatesNothing();
    void runFoldersInsideATakeFolder();
};

using PathFn = std::function<QString()>;
// Makes the function type known to Qt's meta-type system, through which the test table stores and
// fetches its values.
Q_DECLARE_METATYPE(PathFn)

void TestComputedPaths::sameAsCreatingAndCreatesNothing_data() {
    // The rows hold functions, not finished paths: a path worked out here would be taken before
    // the test body has set up its TestEnv home.
    QTest::addColumn<PathFn>("computed");
    QTest::addColumn<PathFn>("created");
    QTest::addColumn<QString>("relative"); // below $HOME
    QTest::addRow("root") << PathFn([] { return paths::rootDir(); }) << PathFn([] { return getRootDir(); })
                          << "vornia";
    QTest::addRow("projects") << PathFn([] { return paths::projectsDir(); })
                              << PathFn([] { return getProjectsDir(); }) << "vornia/projects";
    QTest::addRow("takes of a project")
        << PathFn([] { return paths::projectTakesDir("project_1"); })
        << PathFn([] { return getProjectTakesDir("project_1"); }) << "vornia/projects/project_1/takes";
    // The folder name of a take gets a leading dot: take_2 is stored as .take_2.
    QTest::addRow("take") << PathFn([] { return paths::projectTakeDir("project_1", "take_2"); })
                          << PathFn([] { return getProjectTakeDir("project_1", "take_2"); })
                          << "vornia/projects/project_1/takes/.take_2";
    QTest::addRow("local runs") << PathFn([] { return paths::takeLocalRunsRootDir("p", "take_2"); })
                                << PathFn([] { return getTakeLocalRunsRootDir("p", "take_2"); })
                                << "vornia/projects/p/takes/.take_2/.runs_local";
    QTest::addRow("cloud runs") << PathFn([] { return paths::takeCloudRunsRootDir("p", "take_2"); })
                                << PathFn([] { return getTakeCloudRunsRootDir("p", "take_2"); })
                                << "vornia/projects/p/takes/.take_2/.runs_cloud";
    QTest::addRow("local run") << PathFn([] {
        return paths::takeLocalRunDir("p", "take_2", "run_20240101120000");
    }) << PathFn([] { return getTakeLocalRunDir("p", "take_2", "run_20240101120000"); })
                               << "vornia/projects/p/takes/.take_2/.runs_local/run_20240101120000";
    QTest::addRow("cloud run") << PathFn([] {
        return paths::takeCloudRunDir("p", "take_2", "run_20240101120000");
    }) << PathFn([] { return getTakeCloudRunDir("p", "take_2", "run_20240101120000"); })
                               << "vornia/projects/p/takes/.take_2/.runs_cloud/run_20240101120000";
}

void TestComputedPaths::sameAsCreatingAndCreatesNothing() {
    QFETCH(PathFn, computed);
    QFETCH(PathFn, created);
    QFETCH(QString, relative);
    // Has to exist before either function is called, since the expected paths lie below its home
    // folder.
    test::TestEnv env;
    const QString expected = env.home() + "/" + relative;
    QCOMPARE(computed(), expected);
    // Nothing of the per-user tree exists after computing.
    QVERIFY(!QFileInfo::exists(env.home() + "/vornia"));
    // Comes after the check for an empty home, because this call creates the folders that check
    // must not find.
    QCOMPARE(created(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // And the computed form still agrees once the folder is there.
    QCOMPARE(computed(), expected);
}

void TestComputedPaths::runFoldersInsideATakeFolder() {
    test::TestEnv env;
    const QString takeDir = paths::projectTakeDir("p", "take_3");
    // For take_3 and run_1 both sides must end in .take_3/.runs_local/run_1.
    QCOMPARE(paths::localRunDirIn(takeDir, "run_1"), paths::takeLocalRunDir("p", "take_3", "run_1"));
    QCOMPARE(paths::cloudRunDirIn(takeDir, "run_1"), paths::takeCloudRunDir("p", "take_3", "run_1"));
    // The take folder given here lies outside the home folder and does not have to exist: the
    // result is the given path with the two names appended.
    QCOMPARE(paths::localRunDirIn("/x/.take_9", "run_2"), QString("/x/.take_9/.runs_local/run_2"));
    QVERIFY(!QFileInfo::exists(env.home() + "/vornia"));
}

QTEST_GUILESS_MAIN(TestComputedPaths)
#include "tst_computed_paths.moc"

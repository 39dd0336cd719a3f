// The look-ups the list models below the projects are given: answered from whatever project McContext
// holds, and empty without one.
#include "ActiveProject.h"
#include "McActorProfile.h"
#include "McContext.h"
#include "McTake.h"
#include "ProjectFixture.h"
#include "TestEnv.h"

#include <QTest>

using namespace vorn::test;

// Checks that the take, actor profile and camera calibration look-ups answer from the active
// project and give null or "Empty" when there is none or the id is unknown. Each data row builds a
// fresh project with one take, one profile and a two-camera calibration, optionally makes it
// active, then asks all three look-ups. The active project is shared state in McContext, so it is
// reset after every row.
class TestActiveProjectLookup : public QObject {
    Q_OBJECT
private slots:
    // Without this reset, a row that expects no active project would depend on which rows ran
    // before it.
    void cleanup() { McContext::Instance()->updateActiveProject(nullptr); }

    void lookups_data() {
        QTest::addColumn<bool>("active");    // the project is the active one
        QTest::addColumn<QString>("takeId"); // looked up
        QTest::addColumn<QString>("profileId");
        QTest::addColumn<QString>("cameraId");
        QTest::addColumn<bool>("findsTake");
        QTest::addColumn<bool>("findsProfile");
        QTest::addColumn<QString>("calibStatus");
        QTest::addRow("no active project") << false << "take_1"
                                           << "1"
                                           << "cam01" << false << false << "Empty";
        QTest::addRow("known ids") << true << "take_1"
                                   << "1"
                                   << "cam01" << true << true << "Extrinsic";
        QTest::addRow("unknown take and profile") << true << "take_9"
                                                  << "7"
                                                  << "cam01" << false << false << "Extrinsic";
        // The three answers are independent: cam09 is not in the set of cam01 and cam02, so its
        // status is "Empty", yet take and profile are still found.
        QTest::addRow("camera outside the calibration") << true << "take_1"
                                                        << "1"
                                                        << "cam09" << true << true << "Empty";
        QTest::addRow("empty ids") << true << ""
                                   << ""
                                   << "" << false << false << "Empty";
    }

    void lookups() {
        QFETCH(bool, active);
        QFETCH(QString, takeId);
        QFETCH(QString, profileId);
        QFETCH(QString, cameraId);
        QFETCH(bool, findsTake);
        QFETCH(bool, findsProfile);
        QFETCH(QString, calibStatus);
        // Declared before the project, so it is destroyed after it.
        TestEnv env;
        auto project = makeProject("project_1");
        McTake* take = project->createTake("Action", "walk");
        // The data rows hard-code these ids, so a change in numbering fails here rather than in
        // the look-ups.
        QVERIFY(take && take->getTakeId() == "take_1");
        QCOMPARE(project->createActorProfile("main"), QString("1"));
        McCalibSet* set = calibSet({"cam01", "cam02"}, true);
        set->setFolder(env.path("run"));
        set->save();
        QCOMPARE(project->addCalibrationFromFolder(env.path("run"), set), QString("calib_1"));
        project->addNewCalibration(set);
        // The project is filled either way, so empty answers in the inactive row come from the
        // missing activation, not from missing data.
        if (active)
            McContext::Instance()->updateActiveProject(project.get());

        const vorn::ActiveProjectLookup& lookup = vorn::activeProjectLookup();
        const TakeLookup& takes = lookup;
        const ActorProfileLookup& profiles = lookup;
        const CameraCalibLookup& calibs = lookup;
        // Compares pointers: the look-up must return the project's own object, not an equal copy.
        QCOMPARE(takes.findTake(takeId), findsTake ? project->getTake(takeId) : nullptr);
        QCOMPARE(profiles.findActorProfile(profileId),
                 findsProfile ? project->getActorProfile(profileId) : nullptr);
        QCOMPARE(calibs.cameraCalibStatus(cameraId), calibStatus);
    }
};

QTEST_GUILESS_MAIN(TestActiveProjectLookup)
#include "tst_active_project_lookup.moc"

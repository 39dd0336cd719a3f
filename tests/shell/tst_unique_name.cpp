// New names and ids: the one helper behind every "first free name" of projects, takes, calibration sets
// and actor profiles.
#include "UniqueName.h"

#include <QSet>
#include <QTest>

// Runs vorn::uniqueName over a table of stems, taken names and first numbers, and checks both the
// name it returns and how many candidates it tried. The data slot fills the rows, and the slot of
// the same name runs once for each row. A first number of -1 selects the form that tries the bare
// stem, then _1, _2 and so on; zero or more puts the number straight after the stem.
class TestUniqueName : public QObject {
    Q_OBJECT
private slots:
    void uniqueName_data() {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<int>("firstNumber");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("asked"); // how many candidates were tried
        QTest::newRow("free name") << "Take" << QStringList{"Other"} << -1 << "Take" << 1;
        QTest::newRow("taken name gets _1") << "Take" << QStringList{"Take"} << -1 << "Take_1" << 2;
        QTest::newRow("suffixes counted on")
            << "Take" << QStringList{"Take", "Take_1", "Take_2"} << -1 << "Take_3" << 4;
        // Take is refused and Take_1 is free, so the search ends after two questions and never
        // reaches the taken Take_2.
        QTest::newRow("a gap is used") << "Take" << QStringList{"Take", "Take_2"} << -1 << "Take_1" << 2;
        QTest::newRow("suffix of a suffixed name")
            << "Take_1" << QStringList{"Take_1"} << -1 << "Take_1_1" << 2;
        QTest::newRow("empty stem, free") << "" << QStringList{} << -1 << "" << 1;
        QTest::newRow("numbered from the count") << "take_" << QStringList{"take_1"} << 2 << "take_2" << 1;
        // calib_3 and calib_4 are refused and calib_5 is accepted: three questions.
        QTest::newRow("numbered past what is taken")
            << "calib_" << QStringList{"calib_3", "calib_4"} << 3 << "calib_5" << 3;
        QTest::newRow("numbered from zero") << "p" << QStringList{} << 0 << "p0" << 1;
        QTest::newRow("bare numbers") << "" << QStringList{"1", "2"} << 1 << "3" << 3;
        QTest::newRow("numbered ignores the stem alone")
            << "project_" << QStringList{"project_"} << 1 << "project_1" << 1;
    }
    void uniqueName() {
        QFETCH(QString, stem);
        QFETCH(QStringList, taken);
        QFETCH(int, firstNumber);
        QFETCH(QString, expected);
        QFETCH(int, asked);
        const QSet<QString> used(taken.begin(), taken.end());
        int calls = 0;
        // The counter goes up before the lookup, so the accepted candidate counts too: a free
        // first name gives 1, not 0.
        const QString name = vorn::uniqueName(
            stem, [&](const QString& c) { return ++calls, used.contains(c); }, firstNumber);
        QCOMPARE(name, expected);
        QCOMPARE(calls, asked);
    }
};

QTEST_GUILESS_MAIN(TestUniqueName)
#include "tst_unique_name.moc"

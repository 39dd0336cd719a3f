// The name-link index of a takes folder, against real folders, files and links: what one listing
// finds, how it follows the changes made through it, and takes opened through one index leaving the
// same links as takes that list the folder themselves.
#include "McTake.h"
#include "TakeNameLinks.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
bool makeLink(const QString& target, const QString& link) {
    std::error_code ec;
    fs::create_directory_symlink(fs::path(target.toStdString()), fs::path(link.toStdString()), ec);
    return !ec;
}
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}
QStringList entries(const QString& dir) {
    QStringList out;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const fs::path p(fi.absoluteFilePath().toStdString());
        std::error_code ec;
        out << fi.fileName() + (fs::is_symlink(fs::symlink_status(p, ec))
                                    ? " -> " + QString::fromStdString(fs::read_symlink(p, ec).string())
                                    : QString());
    }
    return out;
}
} // namespace

class TestTakeNameLinks : public QObject {
    Q_OBJECT
private slots:
    void listing_data() {
        QTest::addColumn<QStringList>("links"); // "name=target", target relative to the takes folder
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList{} << ".take_1" << QStringList{};
        QTest::newRow("one") << QStringList{"A=.take_1", "B=.take_2"} << ".take_1" << QStringList{"A"};
        QTest::newRow("several, sorted")
            << QStringList{"b=.take_1", "a=.take_1", "c=.take_2"} << ".take_1" << QStringList{"a", "b"};
        QTest::newRow("trailing slash") << QStringList{"A=.take_1/"} << ".take_1" << QStringList{"A"};
        QTest::newRow("relative") << QStringList{"A=../takes/.take_1"} << ".take_1" << QStringList{"A"};
        QTest::newRow("dangling") << QStringList{"A=.take_9"} << ".take_9" << QStringList{"A"};
        QTest::newRow("prefix is not a match") << QStringList{"A=.take_10"} << ".take_1" << QStringList{};
        QTest::newRow("hidden link") << QStringList{".hidden=.take_1"} << ".take_1" << QStringList{".hidden"};
    }
    void listing() {
        QFETCH(QStringList, links);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        const QString takesDir = root.path() + "/takes";
        QVERIFY(QDir().mkpath(takesDir + "/.take_1") && QDir().mkpath(takesDir + "/.take_2"));
        QVERIFY(vorn::test::writeTextFile(takesDir + "/file.txt", "x")); // files and folders are no links
        for (const QString& l : links) {
            const QStringList parts = l.split('=');
            const QString target = parts[1].startsWith("..") ? parts[1] : takesDir + '/' + parts[1];
            QVERIFY(makeLink(target, takesDir + '/' + parts[0]));
        }
        const TakeNameLinks index(takesDir + "/"); // the folder is named in its clean, absolute form
        QCOMPARE(index.takesDir(), QDir::cleanPath(takesDir));
        QCOMPARE(names(index.linksTo(folder)), expected);
        QVERIFY(index.linksTo("file.txt").isEmpty());
    }

    void followsChanges() {
        QTemporaryDir root;
        QVERIFY(makeLink(root.path() + "/.take_1", root.path() + "/A"));
        TakeNameLinks index(root.path());
        index.add(root.path() + "/B", ".take_1");
        QCOMPARE(names(index.linksTo(".take_1")), (QStringList{"A", "B"}));
        index.add(root.path() + "/A", ".take_2"); // a link made again points elsewhere
        QCOMPARE(names(index.linksTo(".take_1")), QStringList{"B"});
        QCOMPARE(names(index.linksTo(".take_2")), QStringList{"A"});
        index.forget(root.path() + "/B");
        index.forget(root.path() + "/unknown");
        QVERIFY(index.linksTo(".take_1").isEmpty());
    }

    // Takes loaded through one index end with the links the same takes make on their own, stale links
    // and a name already taken by another take's link included.
    void takesThroughOneIndexLeaveTheSameLinks() {
        QStringList result[2];
        for (int shared = 0; shared < 2; ++shared) {
            vorn::test::TestEnv env;
            const QString takesDir = env.home() + "/takes";
            QStringList dirs;
            for (int i = 1; i <= 3; ++i) {
                const QString dir = takesDir + QStringLiteral("/.take_%1").arg(i);
                QVERIFY(QDir().mkpath(dir));
                McTake made(dir, "p", QStringLiteral("take_%1").arg(i));
                QVERIFY(
                    made.setTakeName(i == 3 ? QStringLiteral("Take 1") : QStringLiteral("Take %1").arg(i)));
                dirs << dir;
            }
            // Stale links of the first take, and the second take's link renamed by hand.
            QVERIFY(makeLink(dirs[0], takesDir + "/old"));
            QVERIFY(QFile::rename(takesDir + "/Take 2", takesDir + "/moved"));
            TakeNameLinks links(takesDir);
            for (int i = 0; i < 3; ++i) {
                McTake take(dirs[i], "p", QStringLiteral("take_%1").arg(i + 1), shared ? &links : nullptr);
                QVERIFY(take.isLoaded());
            }
            result[shared] = entries(takesDir).replaceInStrings(takesDir, "<takes>");
            QVERIFY(!result[shared].join(' ').contains("old"));
            QVERIFY(!result[shared].join(' ').contains("moved"));
        }
        QCOMPARE(result[1], result[0]);
    }
};

QTEST_GUILESS_MAIN(TestTakeNameLinks)
#include "tst_take_name_links.moc"

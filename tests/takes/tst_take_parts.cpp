// The parts behind the take, over real folders and links: the take's name link (made, renamed, kept to
// one) and the filing of a run's output into the take's run folder.
#include "RunOutputFiler.h"
#include "TakeNameLink.h"
#include "TakeNameLinks.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;
using vorn::test::readFile;
using vorn::test::TestEnv;
using vorn::test::writeTextFile;

namespace {

// "name -> target" a link to the sibling target, "name=content" a file, "name/" a folder.
void layOut(const QString& dir, const QStringList& entries) {
    QVERIFY(QDir().mkpath(dir));
    for (const QString& e : entries) {
        if (e.contains(" -> ")) {
            const QStringList parts = e.split(" -> ");
            std::error_code ec;
            fs::create_directory_symlink(fs::path((dir + '/' + parts[1]).toStdString()),
                                         fs::path((dir + '/' + parts[0]).toStdString()), ec);
            QVERIFY(!ec);
        } else if (e.endsWith('/')) {
            QVERIFY(QDir().mkpath(dir + '/' + e));
        } else {
            const qsizetype eq = e.indexOf('=');
            QVERIFY(writeTextFile(dir + '/' + e.left(eq), e.mid(eq + 1).toUtf8()));
        }
    }
}

// The entries of dir in the notation of layOut (links by their target's name).
QStringList entriesOf(const QString& dir) {
    QStringList out;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const fs::path p(fi.absoluteFilePath().toStdString());
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(p, ec)))
            out << fi.fileName() + " -> " +
                       QString::fromStdString(fs::read_symlink(p, ec).filename().string());
        else if (fi.isDir())
            out << fi.fileName() + "/";
        else
            out << fi.fileName() + "=" + QString::fromUtf8(readFile(fi.absoluteFilePath()));
    }
    return out;
}

} // namespace

class TestTakeParts : public QObject {
    Q_OBJECT

private slots:
    // The take is ".take_1"; ".take_2" is another take. One link per take is left, under its name, and
    // nothing that is not a link to the take is ever removed or replaced.
    void nameLink_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QStringList>("after");
        QTest::addRow("first link") << QStringList() << "Walk" << true << QStringList{"Walk -> .take_1"};
        QTest::addRow("rename") << QStringList{"Old -> .take_1"} << "New" << true
                                << QStringList{"New -> .take_1"};
        QTest::addRow("every other link goes") << QStringList{"Old -> .take_1", "Alias -> .take_1"} << "New"
                                               << true << QStringList{"New -> .take_1"};
        QTest::addRow("same name") << QStringList{"Walk -> .take_1"} << "Walk" << true
                                   << QStringList{"Walk -> .take_1"};
        QTest::addRow("another take's link stays") << QStringList{"Old -> .take_1", "Walk -> .take_2"}
                                                   << "Walk" << false << QStringList{"Walk -> .take_2"};
        QTest::addRow("a file of that name stays")
            << QStringList{"Walk=x"} << "Walk" << false << QStringList{"Walk=x"};
        QTest::addRow("a folder of that name stays")
            << QStringList{"Walk/"} << "Walk" << false << QStringList{"Walk/"};
        QTest::addRow("dangling link of another stays") << QStringList{"Gone -> .gone"} << "Walk" << true
                                                        << QStringList{"Gone -> .gone", "Walk -> .take_1"};
        QTest::addRow("outside the folder")
            << QStringList{"Old -> .take_1"} << "../Walk" << false << QStringList();
        QTest::addRow("hidden name") << QStringList{"Old -> .take_1"} << ".take_3" << false << QStringList();
        QTest::addRow("empty name") << QStringList{"Old -> .take_1"} << "" << false << QStringList();
        QTest::addRow("backslash") << QStringList() << "a\\b" << false << QStringList();
    }
    void nameLink() {
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        QFETCH(bool, made);
        QFETCH(QStringList, after);
        // The same with the folder's index handed in (as opening a project does) and without it.
        for (const bool indexed : {false, true}) {
            TestEnv env;
            const QString takes = env.path("takes");
            layOut(takes, QStringList{".take_1/", ".take_2/"} + before);
            const QString takeDir = takes + "/.take_1";
            TakeNameLinks index(takes);
            QCOMPARE(vorn::takelink::update(takeDir, "take_1", name, indexed ? &index : nullptr), made);
            QStringList expected = QStringList{".take_1/", ".take_2/"} + after;
            expected.sort();
            QStringList got = entriesOf(takes);
            got.sort();
            QCOMPARE(got, expected);
            QVERIFY(QFileInfo(takeDir).isDir());
            QVERIFY(QFileInfo(takes + "/.take_2").isDir());
            if (indexed) // the index follows what was done through it
                QCOMPARE(index.linksTo(".take_1"),
                         made ? QStringList{vorn::takelink::linkPath(takeDir, name)} : QStringList());
        }
    }

    // The output folder must be a folder, and not the run folder or inside it (it is emptied first).
    void outputFolder_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("accepted"); // relative to the test folder; empty: refused
        QTest::addRow("beside") << "out"
                                << "out";
        QTest::addRow("run folder's name as a prefix") << "run_out"
                                                       << "run_out";
        QTest::addRow("through ..") << "run/../out"
                                    << "out";
        QTest::addRow("missing") << "nowhere"
                                 << "";
        QTest::addRow("none given") << ""
                                    << "";
        QTest::addRow("the run folder") << "run"
                                        << "";
        QTest::addRow("inside the run folder") << "run/out"
                                               << "";
        QTest::addRow("a file") << "file.txt"
                                << "";
    }
    void outputFolder() {
        QFETCH(QString, output);
        QFETCH(QString, accepted);
        TestEnv env;
        for (const char* d : {"run/out", "out", "run_out"})
            QVERIFY(QDir().mkpath(env.path(QString::fromLatin1(d))));
        QVERIFY(writeTextFile(env.path("file.txt"), "x"));
        const RunOutputFiler filer("take_1", env.path("run"));
        const auto got = filer.acceptOutputDir(output.isEmpty() ? QString() : env.path(output));
        QCOMPARE(got.has_value(), !accepted.isEmpty());
        if (got)
            QCOMPARE(*got, QDir::cleanPath(env.path(accepted)));
    }

    void runFolderReplaced() {
        TestEnv env;
        layOut(env.path("run"), {"old.glb=old", "sub/", "keep.json={}"});
        const RunOutputFiler filer("take_1", env.path("run"));
        QStringList seenByWriter;
        QVERIFY(filer.replaceRunDir([&] { seenByWriter = entriesOf(env.path("run")) << "written"; }));
        QCOMPARE(seenByWriter, QStringList{"written"}); // the folder is there and empty when written
        QVERIFY(QFileInfo(env.path("run")).isDir());
        // A run folder that cannot be made: false, and the record is not written.
        QVERIFY(writeTextFile(env.path("blocked"), "x"));
        bool written = false;
        QVERIFY(!RunOutputFiler("take_1", env.path("blocked/run")).replaceRunDir([&] { written = true; }));
        QVERIFY(!written);
    }

    // Animation files: plain files of the Blender and props folders, never over a file in the run folder.
    void animationFiles_data() {
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<QStringList>("runBefore");
        QTest::addColumn<int>("copied");
        QTest::addColumn<QStringList>("runAfter");
        QTest::addRow("both folders") << QStringList{"blender/a.glb=a", "props_anims/p.glb=p"}
                                      << QStringList() << 2 << QStringList{"a.glb=a", "p.glb=p"};
        QTest::addRow("none") << QStringList{"log/x.txt=x"} << QStringList() << 0 << QStringList();
        QTest::addRow("a file there stays")
            << QStringList{"blender/a.glb=new", "blender/b.glb=b"} << QStringList{"a.glb=old"} << 1
            << QStringList{"a.glb=old", "b.glb=b"};
        QTest::addRow("folders are not copied") << QStringList{"blender/sub/", "blender/.hidden.glb=h"}
                                                << QStringList() << 1 << QStringList{".hidden.glb=h"};
    }
    void animationFiles() {
        QFETCH(QStringList, output);
        QFETCH(QStringList, runBefore);
        QFETCH(int, copied);
        QFETCH(QStringList, runAfter);
        TestEnv env;
        layOut(env.path("out"), output);
        layOut(env.path("run"), runBefore);
        const RunOutputFiler filer("take_1", env.path("run"));
        QCOMPARE(filer.copyAnimationFiles(env.path("out")), copied);
        QCOMPARE(entriesOf(env.path("run")), runAfter);
    }

    void visualisationVideos() {
        TestEnv env;
        layOut(env.path("out"), {"a.mp4=new", "b.mp4=b"});
        layOut(env.path("run/visualization"), {"a.mp4=old", "c.mp4=c"});
        const RunOutputFiler filer("take_1", env.path("run"));
        QVERIFY(filer.copyVideosInto({env.path("out/a.mp4"), env.path("out/b.mp4")},
                                     env.path("run/visualization")));
        QCOMPARE(entriesOf(env.path("run/visualization")), (QStringList{"a.mp4=new", "b.mp4=b", "c.mp4=c"}));
        QVERIFY(filer.copyVideosInto({env.path("out/a.mp4")}, env.path("calib/visualization")));
        QCOMPARE(entriesOf(env.path("calib/visualization")), QStringList{"a.mp4=new"});
        QVERIFY(!filer.copyVideosInto({env.path("out/missing.mp4")}, env.path("calib/visualization")));
    }
};

QTEST_GUILESS_MAIN(TestTakeParts)
#include "tst_take_parts.moc"

// Every reader of the application given something that is not a file it can read: a FIFO (which blocks
// an ordinary open for ever), a device (/dev/zero never ends), a folder, and a file one byte larger than
// its kind allows (sparse, so the test stays fast). Each must give an error naming the file and the
// reason, without blocking and without allocating for what the file claims.
#include "AppSettings.h"
#include "CamCalibFiles.h"
#include "CameraModel.h"
#include "CameraModelCatalogue.h"
#include "FileIo.h"
#include "McActorProfile.h"
#include "McCalibSet.h"
#include "McProjectData.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McTakeVideo.h"
#include "Pickle.h"
#include "TestEnv.h"
#include "TimingFile.h"
#include "VornErrorSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn::formats;
using vorn::test::LogCapture;
using vorn::test::TestEnv;

namespace {

// Puts something unreadable at the path a reader is about to open and checks the error that comes
// back. The Reader table reduces each reader, whether it returns an error, throws or only logs, to
// a function that gives the error text for a folder. The first test crosses that table with four
// kinds of bad file: it asks for the path, prepares the folder, puts the bad object in place, then
// runs the reader on another thread while watching time and memory. The second test bypasses the
// readers and opens a FileBuffer for each kind at its size limit.
struct Reader {
    const char* name;
    FileKind kind;
    std::function<QString(const QString& dir)> file; // the file the reader reads in dir
    std::function<void(const QString& dir)> prepare; // what else the reader needs there
    std::function<QString(const QString& dir)> read; // the error it reports ("" for none)
};

// Falls back to the whole log when no line names the file: the caller's check then still fails,
// but its message shows what was logged instead.
QString logged(const LogCapture& log, const QString& file) {
    for (const QString& line : log.lines())
        if (line.contains(file))
            return line;
    return log.lines().join('\n');
}

// An empty result means that f returned normally, which the tests' checks on the text turn into a
// failure. Only std::exception is caught; anything else passes through to the caller.
template <class F> QString thrown(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Built on the first call and kept for the whole run, so the test rows can refer to a reader by
// its index and hold on to its name pointer.
const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"project file",
         FileKind::ProjectFile,
         [](const QString& d) { return getMetaFilePath(d); },
         {},
         [](const QString& d) {
             QString error;
             return loadMeta(d, &error) ? QString() : error;
         }},
        {"take file",
         FileKind::TakeFile,
         [](const QString& d) { return McTake::TakeMetaPath(d); },
         {},
         [](const QString& d) { return McTake::checkTakeFile(d); }},
        {"run record",
         FileKind::RunRecord,
         [](const QString& d) { return McTakeRun::metaFilePath(d); },
         {},
         [](const QString& d) {
             McTakeRun run(d, nullptr);
             return thrown([&] { run.tryLoad(); });
         }},
        {"video metadata",
         FileKind::VideoMeta,
         [](const QString& d) { return d + "/v1.json"; },
         {},
         [](const QString& d) {
             // The capture has to exist before the video does: the constructor itself reads the
             // metadata, and the error is looked for only in the log.
             LogCapture log;
             McTakeVideo video("v1", d + "/v1.mp4");
             return logged(log, d + "/v1.json");
         }},
        {"calibration meta", FileKind::CalibMeta,
         [](const QString& d) { return d + "/.meta/calib_meta.json"; },
         [](const QString& d) {
             // Gives the set one valid camera file, so the calibration meta file is the only bad
             // thing in the folder.
             QDir().mkpath(d + "/calib");
             CamCalibData c;
             c.imgWidth = 640;
             c.imgHeight = 480;
             writeCalibPkl(d + "/calib/cam01.pkl", c);
         },
         [](const QString& d) {
             LogCapture log;
             // Only the log matters here, so the set is deleted at once; deleting a null result
             // would do nothing.
             delete McCalibSet::loadDir(d);
             return logged(log, d + "/.meta/calib_meta.json");
         }},
        {"actor profile",
         FileKind::ActorProfile,
         [](const QString& d) { return d + "/1.json"; },
         {},
         [](const QString& d) {
             LogCapture log;
             McActorProfile profile("1", d + "/1.json");
             return logged(log, d + "/1.json");
         }},
        {"calibration YAML",
         FileKind::CalibYaml,
         [](const QString& d) { return d + "/cam01.yaml"; },
         {},
         [](const QString& d) {
             QString why;
             return readCalibFile(d + "/cam01.yaml", &why) ? QString() : why;
         }},
        {"calibration pickle",
         FileKind::CalibPickle,
         [](const QString& d) { return d + "/cam01.pkl"; },
         {},
         [](const QString& d) {
             QString why;
             return readCalibFile(d + "/cam01.pkl", &why) ? QString() : why;
         }},
        {"camera model",
         FileKind::CameraModelFile,
         [](const QString& d) { return d + "/model.h5"; },
         {},
         [](const QString& d) { return thrown([&] { readCameraModelFile(d + "/model.h5"); }); }},
        {"camera model catalogue",
         FileKind::CameraModelCatalogue,
         [](const QString& d) { return d + "/camera_models.yaml"; },
         {},
         [](const QString& d) {
             return thrown([&] { readPredefinedCameraModels(d + "/camera_models.yaml"); });
         }},
        {"settings file",
         FileKind::SettingsIni,
         [](const QString& d) { return d + "/settings.ini"; },
         {},
         [](const QString& d) {
             // The target is an INI file in the same test folder, so the copy doesn't write to the
             // user's own settings.
             QSettings store(d + "/store.ini", QSettings::IniFormat);
             return vorn::copySettingsFileToStore(d + "/settings.ini", store).warnings.join('\n');
         }},
        {"timing file",
         FileKind::TimingPickle,
         [](const QString& d) { return d + "/timing.pkl"; },
         {},
         [](const QString& d) { return thrown([&] { readTimingFile(d + "/timing.pkl"); }); }},
        {"inspected pickle",
         FileKind::InspectedPickle,
         [](const QString& d) { return d + "/any.pkl"; },
         {},
         [](const QString& d) {
             return thrown([&] { readPickleFile(local(d + "/any.pkl"), FileKind::InspectedPickle); });
         }},
        {"environment file",
         FileKind::EnvFile,
         [](const QString& d) { return d + "/.env"; },
         {},
         [](const QString& d) {
             QStringList problems;
             // Takes the folder, not the file: the loader itself finds .env in it.
             for (const std::string& p : vorn::errors::VornErrorSettings::load(local(d)).problems)
                 problems << QString::fromStdString(p);
             return problems.join('\n');
         }},
    };
    return all;
}

// Sets the length without writing data, so even a huge size takes next to no disk space or time.
// O_TRUNC empties an existing file first, so a second call on the same path can also make it
// smaller.
bool makeSparse(const QString& path, std::uint64_t size) {
    const int fd = ::open(local(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once per row, so both names
    // must change together.
    void readersRefuseWhatTheyCannotRead_data();
    void readersRefuseWhatTheyCannotRead();
    void everyKindReadsUpToItsLimit_data();
    void everyKindReadsUpToItsLimit();
};

void TestHostileFiles::readersRefuseWhatTheyCannotRead_data() {
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("what");
    // A regular expression: "pipe|not a regular file" accepts either wording.
    QTest::addColumn<QString>("reason");
    for (int i = 0; i < int(readers().size()); ++i) {
        const char* n = readers()[std::size_t(i)].name;
        QTest::addRow("%s: FIFO", n) << i << "fifo"
                                     << "pipe|not a regular file";
        QTest::addRow("%s: /dev/zero", n) << i << "device"
                                          << "device|not a regular file";
        QTest::addRow("%s: folder", n) << i << "folder"
                                       << "folder|not a regular file";
        QTest::addRow("%s: limit + 1", n) << i << "large"
                                          << "too large";
    }
}

void TestHostileFiles::readersRefuseWhatTheyCannotRead() {
    QFETCH(int, reader);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    const Reader& r = readers()[std::size_t(reader)];
    TestEnv env;
    const QString dir = env.path("work");
    const QString file = r.file(dir);
    // Some files lie deeper than dir itself, such as .meta/calib_meta.json, and their parent
    // folder must exist first.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // Most readers leave prepare empty, and calling an empty std::function would throw.
    if (r.prepare)
        r.prepare(dir);
    // The device is reached through a symbolic link, because creating a device node needs
    // privileges. The last branch serves "large", one byte over the limit of the reader's kind.
    if (what == "fifo")
        QVERIFY(::mkfifo(local(file).c_str(), 0644) == 0);
    else if (what == "device")
        QVERIFY(QFile::link("/dev/zero", file));
    else if (what == "folder")
        QVERIFY(QDir().mkpath(file));
    else
        QVERIFY(makeSparse(file, maxFileBytes(r.kind) + 1));

    // Reset only after the setup, so the memory used by prepare and by creating the file isn't
    // charged to the reader.
    vorn::test::resetPeakResident();
    const qint64 before = vorn::test::peakResidentKb();
    // std::launch::async forces a separate thread; a deferred call would not start during
    // wait_for() and would look like a blocked reader. The lambda holds references to locals, so
    // this function must not return before the reader has finished.
    auto result = std::async(std::launch::async, [&] { return r.read(dir); });
    // A reader that blocks on the FIFO is released by opening its other end, then fails the test.
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // With O_NONBLOCK, opening a FIFO that nobody reads fails at once instead of blocking the
        // test too. If the reader is waiting in its own open, this open succeeds and lets it go
        // on, and the close then gives it end of file.
        const int fd = ::open(local(file).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        result.wait();
        QFAIL(qPrintable("the reader blocked on " + file));
    }
    const QString error = result.get();
    const qint64 grownKb = vorn::test::peakResidentKb() - before;

    // Also fails on an empty text, that is, when the reader accepted the file.
    QVERIFY2(error.contains(file), qPrintable(error));
    QVERIFY2(error.contains(QRegularExpression(reason)), qPrintable(error));
    // Allows 100 MiB of growth. Peak resident memory counts pages really touched, so a reader that
    // fills a larger buffer before refusing is caught. A start value of 0 would make the
    // difference meaningless.
    QVERIFY2(before > 0 && grownKb < 100 * 1024, qPrintable(QString("grew by %1 kB").arg(grownKb)));
}

void TestHostileFiles::everyKindReadsUpToItsLimit_data() {
    QTest::addColumn<int>("kind");
    // Walks the enum by number, so the kinds must stay consecutive, and a kind added after
    // GenProgress is not tested until this bound moves.
    for (int k = int(FileKind::ProjectFile); k <= int(FileKind::GenProgress); ++k)
        QTest::addRow("%s", fileKindLimit(FileKind(k)).name) << k;
}

// The shared reader itself, for every kind (also those whose reader reads a fixed system file): the
// limit is readable, one byte more is refused before it is read.
void TestHostileFiles::everyKindReadsUpToItsLimit() {
    QFETCH(int, kind);
    const FileKind k = FileKind(kind);
    TestEnv env;
    const QString file = env.path("big");
    const std::uint64_t limit = maxFileBytes(k);
    QVERIFY(makeSparse(file, limit + 1));
    const QString error = thrown([&] { FileBuffer b(local(file), k); });
    // Compares only the start of the message, so whatever follows the kind's name may change
    // freely.
    QVERIFY2(error.startsWith(file + ": is too large for its kind (" + fileKindLimit(k).name + ")"),
             qPrintable(error));
    if (limit <= (16u << 20)) { // reading the larger ones whole would only cost time
        // Replaces the file of limit + 1 bytes at the same path with one of exactly the limit.
        QVERIFY(makeSparse(file, limit));
        FileBuffer b(local(file), k);
        // The full size must arrive: the limit itself is still allowed, and nothing may be cut
        // off.
        QCOMPARE(b.size(), std::size_t(limit));
    }
}

// Needs no display, since only a QCoreApplication is created. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"

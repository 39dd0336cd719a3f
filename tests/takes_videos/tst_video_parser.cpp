// The file-name rules, the stream arithmetic and the content checks of a candidate video file, on real
// files written by the video fixture.
#include "ParsedVideoMeta.h"
#include "TestEnv.h"
#include "VideoFileParser.h"
#include "VideoFileReader.h"
#include "VideoFixture.h"
#include "VideoMeta.h"

#include "CameraModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace vorn::test;

// Qt Test runs the private slots in declaration order and calls a slot's _data twin first, then
// the slot once per row. The rows go from pure functions to whole programs: name rules and number
// arithmetic touch no real video, the middle tests write a video into a TestEnv of their own and
// parse it, and the last starts vornia-cli as a separate process. A failed QVERIFY or QCOMPARE
// returns from the slot, so each setup step is checked before the assertions that depend on it.
// Rows share no state, since the environment, parameters and readers are local to one call.
class TestVideoParser : public QObject {
    Q_OBJECT
private slots:
    void nameRules_data();
    void nameRules();
    void cameraTokens_data();
    void cameraTokens();
    void durationText_data();
    void durationText();
    void streamArithmetic_data();
    void streamArithmetic();
    void fourccLeastSignificantByteFirst();

    void checksOnRealFiles_data();
    void checksOnRealFiles();
    void containersReadBack_data();
    void containersReadBack();
    void readerMatchesCapture_data();
    void readerMatchesCapture();
    void cameraNumberRule_data();
    void cameraNumberRule();

    void resolutionCheck_data();
    void resolutionCheck();

    void cliInspectVideo_data();
    void cliInspectVideo();
};

// ---- name rules --------------------------------------------------------------------------------------

void TestVideoParser::nameRules_data() {
    // A relative path "folder/file"; "" in camId or takeName means none was found.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("camId");
    // The rows use cam00 as a real number 0, so 0 cannot stand for "none" and -1 does.
    QTest::addColumn<int>("camNumber"); // -1: none
    QTest::addColumn<QString>("takeName");
    QTest::addColumn<bool>("extrinsic");

    // Both the id and the take name come out in lower case, and the upper-case extension changes
    // nothing.
    QTest::addRow("Walk_CAM02.MOV in Shoot1") << "Shoot1/Walk_CAM02.MOV"
                                              << "cam02" << 2 << "walk" << false;
    // The folder makes the take extrinsic, but it does not lend its name: with the camera token
    // removed from "cam03" nothing is left, so no take name is found.
    QTest::addRow("cam03 in Calib_cam03") << "Calib_cam03/cam03.mp4"
                                          << "cam03" << 3 << "" << true;
    // A word that is not a camera token stays part of the take name, so "take_c01" is kept whole.
    QTest::addRow("c01 is no camera token") << "x/take_c01.mp4"
                                            << "" << -1 << "take_c01" << false;
    QTest::addRow("Take1_cam01") << "x/Take1_cam01.mp4"
                                 << "cam01" << 1 << "take1" << false;
    QTest::addRow("cam01-Walk Fast") << "x/cam01-Walk Fast.mp4"
                                     << "cam01" << 1 << "walk_fast" << false;
    // Only the token is cut out. The separators on both sides of it remain, so "walk_cam01_fast"
    // becomes "walk__fast" with two underscores.
    QTest::addRow("walk_cam01_fast") << "x/walk_cam01_fast.mp4"
                                     << "cam01" << 1 << "walk__fast" << false;
    QTest::addRow("cam01 alone") << "x/cam01.mp4"
                                 << "cam01" << 1 << "" << false;
    // The id is padded to at least two digits, so cam1 and cam01 name the same camera.
    QTest::addRow("cam1 padded") << "x/take_cam1.mp4"
                                 << "cam01" << 1 << "take" << false;
    QTest::addRow("camera12") << "x/take_camera12.mp4"
                              << "cam12" << 12 << "take" << false;
    // Padding never shortens: three digits stay three in the id, while the number is plain 7. As
    // ids, cam07 and cam007 therefore differ though their numbers are equal.
    QTest::addRow("cam007 keeps its width") << "x/take_cam007.mp4"
                                            << "cam007" << 7 << "take" << false;
    QTest::addRow("1cam") << "x/take_1cam.mp4"
                          << "cam01" << 1 << "take" << false;
    QTest::addRow("cama1 is no token") << "x/take_cama1.mp4"
                                       << "" << -1 << "take_cama1" << false;
    QTest::addRow("cam0") << "x/cam0_walk.mp4"
                          << "cam00" << 0 << "walk" << false;
    // The id keeps the digits as text, and only the number is limited to INT_MAX. A wrapped value
    // could otherwise land inside a project's valid camera range.
    QTest::addRow("digit run too long saturates") << "x/walk_cam99999999999.mp4"
                                                  << "cam99999999999" << INT_MAX << "walk" << false;
    // The folder's camera token comes after the file's.
    QTest::addRow("camera from the folder") << "Studio Cam04/walk.mp4"
                                            << "cam04" << 4 << "walk" << false;
    QTest::addRow("file before folder") << "cam09/walk_cam02.mp4"
                                        << "cam02" << 2 << "walk" << false;
    // The first token gives the id, yet the later one is also removed from the take name, which
    // leaves "walk" and not "walk_cam01".
    QTest::addRow("first file token wins") << "x/cam03_walk_cam01.mp4"
                                           << "cam03" << 3 << "walk" << false;
    // Separators: space, underscore, hyphen, colon, full stop.
    QTest::addRow("colon") << "x/walk:cam05.mp4"
                           << "cam05" << 5 << "walk" << false;
    // Only the last suffix counts as the extension. Cutting at the first full stop would lose
    // "cam05" here.
    QTest::addRow("full stop in the base name") << "x/walk.cam05.mp4"
                                                << "cam05" << 5 << "walk" << false;
    // Separators at the two ends are stripped after the token is gone, whereas those between two
    // remaining words are kept as underscores.
    QTest::addRow("runs of separators stripped") << "x/__walk--cam01__.mp4"
                                                 << "cam01" << 1 << "walk" << false;
    QTest::addRow("spaces") << "x/ run  cam01 .mp4"
                            << "cam01" << 1 << "run" << false;
    QTest::addRow("inner separators become underscores") << "x/jump-high.left cam01.mp4"
                                                         << "cam01" << 1 << "jump_high_left" << false;
    QTest::addRow("other characters stay") << "x/walk+run_cam01.mp4"
                                           << "cam01" << 1 << "walk+run" << false;
    // Letter case.
    QTest::addRow("upper-case camera") << "x/WALK_Camera03.mp4"
                                       << "cam03" << 3 << "walk" << false;
    QTest::addRow("mixed-case folder token") << "CaM07 Take/run.mp4"
                                             << "cam07" << 7 << "run" << false;
    // Take types from the file and the folder.
    QTest::addRow("calib in the file") << "x/calib_cam01.mp4"
                                       << "cam01" << 1 << "calib" << true;
    QTest::addRow("Extrinsic in the file") << "x/Extrinsic_cam01.mp4"
                                           << "cam01" << 1 << "extrinsic" << true;
    // The take type is found by a substring search, not by whole words, so "mycalibration2" counts
    // as extrinsic. Camera tokens are matched more strictly: "cama1" is refused.
    QTest::addRow("calibration inside a word") << "x/mycalibration2_cam01.mp4"
                                               << "cam01" << 1 << "mycalibration2" << true;
    QTest::addRow("CALIBRATION folder") << "CALIBRATION/walk_cam01.mp4"
                                        << "cam01" << 1 << "walk" << true;
    QTest::addRow("the extension is not the name") << "x/walk_cam01.calib"
                                                   << "cam01" << 1 << "walk" << false;
}

// Each extractor is called on its own and then compared with what parse stores, so the two routes
// cannot drift apart unnoticed.
void TestVideoParser::nameRules() {
    QFETCH(QString, path);
    QFETCH(QString, camId);
    QFETCH(int, camNumber);
    QFETCH(QString, takeName);
    QFETCH(bool, extrinsic);
    // The prefix holds no camera token and no take-type word, and neither does the folder "x" used
    // in many rows. What a row finds therefore comes from its own path.
    const QString full = QStringLiteral("/data/shoot/") + path;

    const auto id = VideoFileParser::extractCamId(full);
    QCOMPARE(id.value_or(QString()), camId);
    // The value alone cannot tell a missing id from an id that is present but empty, because
    // value_or turns both into an empty string. This second comparison demands a real nullopt.
    QCOMPARE(id.has_value(), !camId.isEmpty());
    const auto number = VideoFileParser::extractCamIdNumber(full);
    QCOMPARE(number.value_or(-1), camNumber);
    const auto name = VideoFileParser::extractTakeName(full);
    QCOMPARE(name.value_or(QString()), takeName);
    QCOMPARE(name.has_value(), !takeName.isEmpty());
    QCOMPARE(VideoFileParser::isExtrinsicVideoPath(full), extrinsic);

    // parse fills the same fields, whether or not the file exists.
    const ParsedVideoMeta parsed = VideoFileParser::parse(full);
    QCOMPARE(parsed.cameraId, camId);
    QCOMPARE(parsed.takeName, takeName);
    QCOMPARE(parsed.takeType, extrinsic ? TakeType::Extrinsic : TakeType::Action);
    // The path is made up and not expected to exist, so even a row with perfect names must end
    // invalid. The fields above are filled all the same.
    QVERIFY(!parsed.isValid());
}

void TestVideoParser::cameraTokens_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("isCamera");
    QTest::addRow("cam1") << "cam1" << true;
    QTest::addRow("Cam01") << "Cam01" << true;
    QTest::addRow("CAMERA12") << "CAMERA12" << true;
    QTest::addRow("1cam") << "1cam" << true;
    QTest::addRow("cam") << "cam" << false;
    QTest::addRow("cama1") << "cama1" << false;
    QTest::addRow("c01") << "c01" << false;
    QTest::addRow("digits only") << "01" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("cameras1") << "cameras1" << false;
}

// Tests the predicate on a single word, without path splitting. It accepts cam or camera followed
// by digits, or digits followed by cam, in any letter case. Letters between the word and the
// digits, as in "cameras1", or a missing part, as in "cam" or "01", make it fail.
void TestVideoParser::cameraTokens() {
    QFETCH(QString, token);
    QFETCH(bool, isCamera);
    QCOMPARE(VideoFileParser::isValiCamName(token), isCamera);
}

// ---- derived values and stream arithmetic ------------------------------------------------------------

void TestVideoParser::durationText_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // 65300 ms is one minute and 5.3 seconds. The seconds are not padded to two digits, so the
    // text is "1:5.3" and not "1:05.3".
    QTest::addRow("65 300") << 65300 << "1:5.3";
    QTest::addRow("125 000") << 125000 << "2:5.0";
    QTest::addRow("12 340") << 12340 << "0:12.3";
    QTest::addRow("0 is raised to 1 ms") << 0 << "0:0.0";
    // 119960 ms is 119.96 s, which rounds to 120.0 s and then splits into 2 minutes and 0.0
    // seconds. Splitting before rounding would give "1:60.0".
    QTest::addRow("rounding carries into the minute") << 119960 << "2:0.0";
}

void TestVideoParser::durationText() {
    QFETCH(int, ms);
    QFETCH(QString, text);
    ParsedVideoMeta m(QStringLiteral("/x.mp4"));
    m.durationMs = ms;
    QCOMPARE(m.durationText(), text);
}

// Two consumers of the same stream numbers treat bad input differently. The parser replaces an
// unusable rate or count by 1 so that its duration stays positive, while VideoMeta keeps a zero or
// negative duration, which makes it invalid. Each row lists both results side by side.
void TestVideoParser::streamArithmetic_data() {
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("frames");
    QTest::addColumn<double>("parsedFps");
    QTest::addColumn<int>("parsedFrames");
    QTest::addColumn<int>("parsedDurationMs");
    QTest::addColumn<int>("metaDuration"); // what the metadata query keeps
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("30 fps, 60 frames") << 30.0 << 60.0 << 30.0 << 60 << 2000 << 2000;
    // 300 frames at 29.97 fps last 10010.01 ms, stored as 10010.
    QTest::addRow("29.97 fps, 300 frames") << 29.97 << 300.0 << 29.97 << 300 << 10010 << 10010;
    // With the rate raised to 1, ten frames last 10000 ms for the parser. VideoMeta does not
    // divide by the zero rate and keeps 0.
    QTest::addRow("fps 0 parses as 1") << 0.0 << 10.0 << 1.0 << 10 << 10000 << 0;
    QTest::addRow("NaN fps parses as 1") << nan << 10.0 << 1.0 << 10 << 10000 << 0;
    // One assumed frame at 25 fps gives 1000 / 25 = 40 ms, while VideoMeta computes with the real
    // count and gets 0.
    QTest::addRow("0 frames count as 1") << 25.0 << 0.0 << 25.0 << 1 << 40 << 0;
    // VideoMeta keeps the sign: -5 frames at 25 fps give -200 ms, which isValid then rejects.
    QTest::addRow("negative frame count") << 25.0 << -5.0 << 25.0 << 1 << 40 << -200;
    // A double beyond the range of int has no defined conversion in C++, so the values must be
    // limited before the cast. Both the frame count and the duration stop at INT_MAX.
    QTest::addRow("huge frame count clamps") << 1.0 << 1e300 << 1.0 << INT_MAX << INT_MAX << INT_MAX;
}

void TestVideoParser::streamArithmetic() {
    QFETCH(double, fps);
    QFETCH(double, frames);
    QFETCH(double, parsedFps);
    QFETCH(int, parsedFrames);
    QFETCH(int, parsedDurationMs);
    QFETCH(int, metaDuration);
    vorn::VideoStreamProps props;
    props.fps = fps;
    props.frameCount = frames;
    props.width = 1920;
    props.height = 1080;
    ParsedVideoMeta m(QStringLiteral("/x.mp4"));
    // The object is built from a bare path and no file is opened, so the results depend on the
    // given properties alone.
    VideoFileParser::applyStreamProps(m, props);
    QCOMPARE(m.fps, parsedFps);
    QCOMPARE(m.numFrames, parsedFrames);
    QCOMPARE(m.durationMs, parsedDurationMs);
    QCOMPARE(m.videoSize(), QSize(1920, 1080));

    const VideoMeta meta = VideoMeta::fromStreamProps(props);
    QCOMPARE(meta.duration, metaDuration);
    // A comparison with NaN is false, so "fps > 0" also expects the NaN row to be invalid without
    // a case of its own.
    QCOMPARE(meta.isValid(), metaDuration > 0 && fps > 0);
}

void TestVideoParser::fourccLeastSignificantByteFirst() {
    // The lowest byte is the first letter: 0x34363268 holds 0x68, 0x32, 0x36, 0x34 from low to
    // high, which reads "h264". The argument is a double because OpenCV hands out its capture
    // properties as doubles.
    QCOMPARE(VideoFileParser::fourccText(double(0x34363268)), QStringLiteral("h264"));
    QCOMPARE(VideoFileParser::fourccText(double(0x47504A4D)), QStringLiteral("MJPG"));
    // A code of zero has no letters to show and gives the same word that parse reports for a file
    // it could not open.
    QCOMPARE(VideoFileParser::fourccText(0), QStringLiteral("unknown"));
}

// ---- content checks on real files --------------------------------------------------------------------

void TestVideoParser::checksOnRealFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The limit lies between this row and the next: five frames are refused and six are accepted.
    QTest::addRow("5 frames") << "frames5"
                              << "walk_cam01.mp4" << int(ParsingError::VideoTooShort)
                              << "Video has too or invalid number of few frames: 5";
    QTest::addRow("6 frames") << "frames6"
                              << "walk_cam01.mp4" << int(ParsingError::NoError) << "";
    QTest::addRow("missing file") << "none"
                                  << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed)
                                  << "Failed to open the video file";
    QTest::addRow("not a video") << "text"
                                 << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed)
                                 << "Failed to open the video file";
    QTest::addRow("a folder") << "folder"
                              << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed)
                              << "Failed to open the video file";
    // Never opened: it would block the reader until a writer comes.
    QTest::addRow("a FIFO") << "fifo"
                            << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed)
                            << "Failed to open the video file";
    // A file that names another file (a concatenation list) is not followed to it.
    QTest::addRow("a list naming another file")
        << "list"
        << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed) << "Failed to open the video file";
    QTest::addRow("truncated mp4") << "truncated"
                                   << "walk_cam01.mp4" << int(ParsingError::VideoFileOpenFailed)
                                   << "Failed to open the video file";
    // Here the container opens and reports its stream, but no picture can be decoded. That is why
    // the error is a read failure, unlike the open failures above.
    QTest::addRow("frames unreadable")
        << "unreadable"
        << "walk_cam01.avi" << int(ParsingError::VideoFileReadFailed) << "Video is unreadable";
    QTest::addRow("no camera token") << "frames6"
                                     << "take_c01.mp4" << int(ParsingError::CameraIdNotFound)
                                     << "Camera id not found in file name. Please use the tag [cam01, "
                                        "camera01, c01] to indicate camera ID in the file name.";
    QTest::addRow("no take name") << "frames6"
                                  << "Calib_cam03/cam03.mp4" << int(ParsingError::TakeNameNotFound)
                                  << "Take name not found in file name";
    // The name checks come first: a short file without a take name reports the name.
    QTest::addRow("name before content")
        << "frames5"
        << "cam01.mp4" << int(ParsingError::TakeNameNotFound) << "Take name not found in file name";
    // OpenCV can take a name with "%02d" as the pattern of an image sequence. The file on disk
    // carries these characters literally and must be opened as the one video it is.
    QTest::addRow("file names with a pattern are plain names")
        << "frames6"
        << "walk_%02d_cam01.mp4" << int(ParsingError::NoError) << "";
}

// Builds the file that the row's kind asks for, parses it once, and then checks how much of the
// result is filled. Kind "none" matches no branch below, so nothing is written and the path stays
// missing.
void TestVideoParser::checksOnRealFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, relPath);
    QFETCH(int, code);
    QFETCH(QString, message);
    TestEnv env;
    const QString path = env.path("shoot/" + relPath);
    VideoParams params;
    if (kind == "frames5" || kind == "frames6") {
        params.frames = kind == "frames5" ? 5 : 6;
        QVERIFY(writeVideo(path, params));
    } else if (kind == "text") {
        QVERIFY(writeTextFile(path, "not a video at all"));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo") {
        // mkfifo does not create parent folders, so the folder has to be there first.
        QVERIFY(QDir().mkpath(env.path("shoot")));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "list") {
        params.frames = 30;
        // The named file is a good video of 30 frames next to the list. If the list were followed,
        // the parse would succeed, so the expected open failure proves that it is not.
        QVERIFY(writeVideo(env.path("shoot/other.mp4"), params));
        QVERIFY(writeTextFile(path, "ffconcat version 1.0\nfile 'other.mp4'\n"));
    } else if (kind == "truncated") {
        params.frames = 30;
        QVERIFY(writeVideo(env.path("whole.mp4"), params));
        // Half of a complete file is kept. The whole one lies outside "shoot" and under another
        // name, so the parser is only ever given the cut copy.
        QVERIFY(writeTruncatedCopy(env.path("whole.mp4"), path, 0.5));
    } else if (kind == "unreadable") {
        QVERIFY(writeUnreadableVideo(path, params));
    }

    const ParsedVideoMeta m = VideoFileParser::parse(path);
    QCOMPARE(int(m.errorCode), code);
    QCOMPARE(m.errorMsg, message);
    // NoError has the value 0, and validity means exactly that no error was recorded.
    QCOMPARE(m.isValid(), code == 0);
    QCOMPARE(m.filePath, path);
    if (kind.startsWith("frames")) {
        // Every field stays filled whichever check failed.
        QCOMPARE(m.videoSize(), QSize(64, 48));
        QCOMPARE(m.fps, 30.0);
        QCOMPARE(m.numFrames, params.frames);
        // The duration is cut to whole milliseconds, not rounded: 5 frames at 30 fps are 166.67 ms
        // and give 166.
        QCOMPARE(m.durationMs, int(params.frames * (1000.0 / 30.0)));
        QCOMPARE(m.codecFourcc, QStringLiteral("mp4v"));
    } else if (kind == "unreadable") {
        // The properties come from the container, so they are known even though no frame could be
        // decoded.
        QCOMPARE(m.videoSize(), QSize(64, 48));
        QCOMPARE(m.numFrames, params.frames);
    } else {
        QCOMPARE(m.videoSize(), QSize(0, 0));
        QCOMPARE(m.codecFourcc, QStringLiteral("unknown"));
        // A count of 0 shows that no stream properties were applied at all, since applyStreamProps
        // would have raised a zero count to 1.
        QCOMPARE(m.numFrames, 0);
    }
}

void TestVideoParser::containersReadBack_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fourcc");
    QTest::addColumn<QString>("codec"); // what the container reports
    QTest::addRow("mp4 mp4v") << "run_cam01.mp4"
                              << "mp4v"
                              << "mp4v";
    QTest::addRow("mp4 avc1") << "run_cam01.mp4"
                              << "avc1"
                              << "avc1";
    QTest::addRow("mov") << "run_cam01.mov"
                         << "mp4v"
                         << "mp4v";
    QTest::addRow("avi MJPG") << "run_cam01.avi"
                              << "MJPG"
                              << "MJPG";
    QTest::addRow("avi XVID") << "run_cam01.avi"
                              << "XVID"
                              << "XVID";
    // The codec requested for writing need not be the tag read back: the encoder is asked for as
    // X264, and the parser reports the stream as "h264".
    QTest::addRow("mkv X264") << "run_cam01.mkv"
                              << "X264"
                              << "h264";
    // No tag in the container: the first four letters of the codec's name, as OpenCV gives them.
    QTest::addRow("mkv MJPG") << "run_cam01.mkv"
                              << "MJPG"
                              << "mjpe";
    QTest::addRow("flv") << "run_cam01.flv"
                         << "FLV1"
                         << "flv1";
    QTest::addRow("wmv WMV2") << "run_cam01.wmv"
                              << "WMV2"
                              << "WMV2";
}

// Writes 50 frames at 25 fps, so the duration is exactly 2000 ms in every container and needs no
// tolerance. Only the codec text differs from row to row.
void TestVideoParser::containersReadBack() {
    QFETCH(QString, fileName);
    QFETCH(QString, fourcc);
    QFETCH(QString, codec);
    TestEnv env;
    VideoParams params;
    params.width = 160;
    params.height = 90;
    params.fps = 25;
    params.frames = 50;
    params.fourcc = fourcc.toStdString();
    const QString path = env.path(fileName);
    QVERIFY(writeVideo(path, params));

    const ParsedVideoMeta m = VideoFileParser::parse(path);
    QVERIFY2(m.isValid(), qPrintable(m.errorMsg));
    QCOMPARE(m.videoSize(), QSize(160, 90));
    QCOMPARE(m.fps, 25.0);
    QCOMPARE(m.numFrames, 50);
    QCOMPARE(m.durationMs, 2000);
    QCOMPARE(m.durationText(), QStringLiteral("0:2.0"));
    QCOMPARE(m.codecFourcc, codec);

    // The metadata query opens the file on its own path through the code, so its numbers are
    // checked separately from those of the parser.
    const VideoMeta meta = VideoMeta::readFromVideo(path);
    QVERIFY(meta.isValid());
    QCOMPARE(meta.duration, 2000);
    QCOMPARE(meta.fps, 25.0);
    QCOMPARE(meta.width, 160);
    QCOMPARE(meta.height, 90);
    QCOMPARE(meta.frameCount, 50);
}

// The reader gives what OpenCV's capture gives for every container and codec the fixture writes (and
// for files turned by their display matrix): all the stream properties, and the first frame's pixels.
void TestVideoParser::readerMatchesCapture_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fourcc");
    QTest::addColumn<int>("rotate"); // display rotation added with the ffmpeg program
    const struct {
        const char* name;
        const char* file;
        const char* fourcc;
    } rows[] = {{"mp4 mp4v", "v.mp4", "mp4v"}, {"mp4 avc1", "v.mp4", "avc1"}, {"mov mp4v", "v.mov", "mp4v"},
                {"avi MJPG", "v.avi", "MJPG"}, {"avi XVID", "v.avi", "XVID"}, {"mkv X264", "v.mkv", "X264"},
                {"mkv MJPG", "v.mkv", "MJPG"}, {"flv FLV1", "v.flv", "FLV1"}, {"wmv WMV2", "v.wmv", "WMV2"},
                {"wmv WMV1", "v.wmv", "WMV1"}};
    for (const auto& r : rows)
        QTest::addRow("%s", r.name) << r.file << r.fourcc << 0;
    QTest::addRow("mp4 avc1 turned 90") << "v.mp4"
                                        << "avc1" << 90;
    QTest::addRow("mp4 mp4v turned 270") << "v.mp4"
                                         << "mp4v" << 270;
    QTest::addRow("mov mp4v turned 180") << "v.mov"
                                         << "mp4v" << 180;
}

// OpenCV's capture serves as the reference. It is opened on the same file first, then
// VideoFileReader must reproduce its properties, its refusals aside, and its first picture. The
// expected values are thus not written down here, except for the orientation.
void TestVideoParser::readerMatchesCapture() {
    QFETCH(QString, fileName);
    QFETCH(QString, fourcc);
    QFETCH(int, rotate);
    TestEnv env;
    VideoParams params;
    params.width = 160;
    params.height = 90;
    params.fps = 25;
    params.frames = 40;
    params.fourcc = fourcc.toStdString();
    QString path = env.path("in/" + fileName);
    QVERIFY(writeVideo(path, params));
    if (rotate) {
        const QString turned = env.path("turned/" + fileName);
        QVERIFY(QDir().mkpath(env.path("turned")));
        QProcess ffmpeg;
        // Copying the stream changes only the rotation tag and leaves the coded pictures alone, so
        // the turned file still holds the fixture's frames. The ffmpeg program must be on the
        // PATH, because the wait below fails if it cannot be started. "-nostdin" keeps it from
        // reading the test's input.
        ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", path, "-c", "copy", "-metadata:s:v:0",
                                QStringLiteral("rotate=%1").arg(rotate), turned});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        path = turned;
    }

    cv::VideoCapture capture;
    QVERIFY(vorn::openVideoFile(capture, path));
    cv::Mat expectedFrame;
    // Reading a frame before asking for the properties makes a file that the capture can open but
    // not decode fail here, and not later in the pixel comparison.
    QVERIFY(capture.read(expectedFrame));
    const vorn::VideoStreamProps expected = vorn::readStreamProps(capture);

    VideoFileReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    // The properties are taken before any frame is read from this reader, so they have to be
    // complete as soon as open has succeeded.
    const vorn::VideoStreamProps got = reader.streamProps();
    QCOMPARE(got.fps, expected.fps);
    QCOMPARE(got.frameCount, expected.frameCount);
    QCOMPARE(got.width, expected.width);
    QCOMPARE(got.height, expected.height);
    QCOMPARE(VideoFileParser::fourccText(got.fourcc), VideoFileParser::fourccText(expected.fourcc));
    QCOMPARE(got.bitrate, expected.bitrate);
    QCOMPARE(got.guid, expected.guid);
    QCOMPARE(got.isoSpeed, expected.isoSpeed);
    QCOMPARE(got.orientation, expected.orientation);
    // Compares with the row itself and not with the capture. Otherwise a turn that was lost when
    // the file was made would pass, with 0 on both sides.
    QCOMPARE(got.orientation, double(rotate));
    QCOMPARE(VideoMeta::readFromVideo(path), VideoMeta::fromStreamProps(expected));

    cv::Mat frame;
    QVERIFY(reader.readFirstFrame(frame));
    // Type and size are compared first because cv::norm throws on two matrices that differ in
    // either.
    QCOMPARE(frame.type(), expectedFrame.type());
    QCOMPARE(frame.size(), expectedFrame.size());
    // The same conversion: at most a step of rounding anywhere.
    QVERIFY2(cv::norm(frame, expectedFrame, cv::NORM_INF) <= 2.0,
             qPrintable(QString::number(cv::norm(frame, expectedFrame, cv::NORM_INF))));
    // The index is read back from the picture, which confirms that this is frame 0 of the file and
    // not just the frame OpenCV returned. Turned files are left out of this check.
    if (rotate == 0)
        QCOMPARE(frameIndexOf(frame), 0);
    // One first frame per open.
    cv::Mat again;
    // A second call must report failure and not hand out the next frame. A caller that needs the
    // picture again has to open the file again.
    QVERIFY(!reader.readFirstFrame(again));

    // More decoder threads give the same picture.
    VideoFileReader threaded;
    QVERIFY(threaded.open(path));
    cv::Mat threadedFrame;
    QVERIFY(threaded.readFirstFrame(threadedFrame, 4));
    // The limit is exactly 0 here, unlike the comparison with OpenCV: the same reader does the
    // work, so the thread count may change the speed but not a single value.
    QCOMPARE(cv::norm(threadedFrame, frame, cv::NORM_INF), 0.0);
}

// ---- the project's camera-number rule ----------------------------------------------------------------

void TestVideoParser::cameraNumberRule_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addRow("cam01 of 2") << "walk_cam01.mp4" << 2 << int(ParsingError::NoError) << "";
    QTest::addRow("cam02 of 2") << "walk_cam02.mp4" << 2 << int(ParsingError::NoError) << "";
    QTest::addRow("cam03 of 2") << "walk_cam03.mp4" << 2 << int(ParsingError::CameraIdInvalid)
                                << "Camera ID number 3 is not valid. Expected between 1 and 2";
    // Camera numbers start at 1, so 0 is outside the range although "cam00" is a well-formed
    // token.
    QTest::addRow("cam00") << "walk_cam00.mp4" << 2 << int(ParsingError::CameraIdInvalid)
                           << "Camera ID number 0 is not valid. Expected between 1 and 2";
    // "cam03.mp4" breaks two rules, having no take name and a number beyond 2. The first error
    // found is kept and the camera rule does not overwrite it.
    QTest::addRow("an earlier error stays")
        << "cam03.mp4" << 2 << int(ParsingError::TakeNameNotFound) << "Take name not found in file name";
}

void TestVideoParser::cameraNumberRule() {
    QFETCH(QString, fileName);
    QFETCH(int, cameras);
    QFETCH(int, code);
    QFETCH(QString, message);
    TestEnv env;
    VideoParams params;
    // Eight frames are above the minimum length, so only the name and the camera number can decide
    // the result.
    params.frames = 8;
    const QString path = env.path(fileName);
    QVERIFY(writeVideo(path, params));
    const ParsedVideoMeta m = VideoFileParser::parseForProject(path, nullptr, cameras);
    QCOMPARE(int(m.errorCode), code);
    QCOMPARE(m.errorMsg, message);
    // Without a number of cameras, the rule does not apply.
    QCOMPARE(VideoFileParser::parseForProject(path, nullptr, std::nullopt).isValid(),
             code == 0 || code == int(ParsingError::CameraIdInvalid));
}

// ---- the resolution check against the project's camera model ----------------------------------------

void TestVideoParser::resolutionCheck_data() {
    QTest::addColumn<QString>("model"); // "shared WxH" or "per-camera"
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("warning");
    const int ok = int(ParsingError::NoError);
    const int mismatch = int(ParsingError::ResolutionMismatch);
    QTest::addRow("shared, same size") << "shared 64x48"
                                       << "walk_cam01.mp4" << 10 << ok << ""
                                       << "";
    QTest::addRow("shared, other size")
        << "shared 1920x1080"
        << "walk_cam01.mp4" << 10 << mismatch
        << "Video resolution does not match the project settings (1920x1080 vs 64x48)"
        << "";
    // The calibration is looked up by the camera id from the file name: cam03 is set up with 64x48
    // below, the size of the written video.
    QTest::addRow("per camera, calibrated size") << "per-camera"
                                                 << "walk_cam03.mp4" << 10 << ok << ""
                                                 << "";
    // cam02 is calibrated at 128x96 in this model, so the 64x48 video must be refused even though
    // it would suit cam03.
    QTest::addRow("per camera, other size")
        << "per-camera"
        << "walk_cam02.mp4" << 10 << mismatch
        << "Video resolution does not match the project settings (0x0 vs 64x48)"
        << "";
    // A camera without calibration counts as a mismatch and does not skip the check. The logged
    // warning is what tells this case from a wrong size, as the error message is the same.
    QTest::addRow("per camera, camera not calibrated")
        << "per-camera"
        << "walk_cam05.mp4" << 10 << mismatch
        << "Video resolution does not match the project settings (0x0 vs 64x48)"
        << "Camera ID cam05 not found in cameraCalibs.";
    // This file is both too short and of the wrong size, and only the length is reported.
    QTest::addRow("length is checked first") << "shared 1920x1080"
                                             << "walk_cam01.mp4" << 5 << int(ParsingError::VideoTooShort)
                                             << "Video has too or invalid number of few frames: 5"
                                             << "";
}

// Builds one of two kinds of camera model, either one size shared by all cameras or a size per
// camera id, and parses a 64x48 video against it.
void TestVideoParser::resolutionCheck() {
    QFETCH(QString, model);
    QFETCH(QString, fileName);
    QFETCH(int, frames);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, warning);
    CameraModel cam;
    if (model.startsWith("shared")) {
        // "shared " is seven characters long, so mid(7) leaves "64x48", which splits at the "x"
        // into width and height.
        const QStringList wh = model.mid(7).split('x');
        cam.width = wh[0].toInt();
        cam.height = wh[1].toInt();
    } else {
        CamCalibData c3;
        c3.cameraId = "cam03";
        c3.imgWidth = 64;
        c3.imgHeight = 48;
        // Starts as a copy of cam03, so the two entries differ only in id and size.
        CamCalibData c2 = c3;
        c2.cameraId = "cam02";
        c2.imgWidth = 128;
        c2.imgHeight = 96;
        cam.cameraCalibs = {{"cam02", c2}, {"cam03", c3}};
    }
    TestEnv env;
    // Has to exist before parse runs, or the warning would be logged with nobody collecting it.
    LogCapture log;
    VideoParams params;
    params.frames = frames;
    const QString path = env.path(fileName);
    QVERIFY(writeVideo(path, params));
    const ParsedVideoMeta m = VideoFileParser::parse(path, &cam);
    QCOMPARE(int(m.errorCode), code);
    QCOMPARE(m.errorMsg, message);
    if (!warning.isEmpty())
        QVERIFY(log.contains(warning));
    // Without a camera model there is no resolution check.
    QCOMPARE(VideoFileParser::parse(path).isValid(), frames > 5);
}

// ---- vornia-cli inspect video ------------------------------------------------------------------------

void TestVideoParser::cliInspectVideo_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("fileName"); // "" for a file that does not exist
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("errorCode"); // -1: no JSON expected
    QTest::addRow("valid") << QStringList() << "walk_cam02.mp4" << 0 << int(ParsingError::NoError);
    QTest::addRow("camera number within")
        << QStringList({"--cameras", "2"}) << "walk_cam02.mp4" << 0 << int(ParsingError::NoError);
    QTest::addRow("camera number beyond")
        << QStringList({"--cameras", "1"}) << "walk_cam02.mp4" << 1 << int(ParsingError::CameraIdInvalid);
    QTest::addRow("failed check") << QStringList() << "walk.mp4" << 1 << int(ParsingError::CameraIdNotFound);
    // A missing file ends with 2 and no JSON, although parse itself would report it as an open
    // failure with an error code.
    QTest::addRow("missing file") << QStringList() << "" << 2 << -1;
    QTest::addRow("cameras not a number") << QStringList({"--cameras", "two"}) << "walk_cam02.mp4" << 2 << -1;
    // The options are placed after the file name on the command line, so "--cameras" is the last
    // argument here and nothing follows that could be taken as its value.
    QTest::addRow("cameras without value") << QStringList({"--cameras"}) << "walk_cam02.mp4" << 2 << -1;
    QTest::addRow("unknown camera model")
        << QStringList({"--camera-model", "NoSuchCam"}) << "walk_cam02.mp4" << 2 << -1;
    // Camera 2 is within the 4 given, so the only thing left to fail is the 64x48 size against the
    // named model.
    QTest::addRow("delivered model, other size")
        << QStringList({"--camera-model", "gopro_hero12_linear_1080p", "--cameras", "4"}) << "walk_cam02.mp4"
        << 1 << int(ParsingError::ResolutionMismatch);
    QTest::addRow("unknown option") << QStringList({"--fast"}) << "walk_cam02.mp4" << 2 << -1;
}

void TestVideoParser::cliInspectVideo() {
    QFETCH(QStringList, options);
    QFETCH(QString, fileName);
    QFETCH(int, exitCode);
    QFETCH(int, errorCode);
    TestEnv env;
    VideoParams params;
    params.frames = 45;
    // The missing file gets a name with a proper take and camera token, so the name cannot be the
    // reason for the failure.
    const QString path =
        env.path("shoot/" + (fileName.isEmpty() ? QStringLiteral("gone_cam01.mp4") : fileName));
    if (!fileName.isEmpty())
        QVERIFY(writeVideo(path, params));

    // In the missing-file row no video is written, so the folder may not exist yet. The process
    // could not start in a working folder that is not there.
    QVERIFY(QDir().mkpath(env.path("shoot")));
    QProcess cli;
    cli.setWorkingDirectory(env.path("shoot"));
    // A relative FILE is taken from the working folder.
    cli.start(binPath("vornia-cli"), QStringList({"inspect", "video", QFileInfo(path).fileName()}) + options);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), exitCode);
    const QByteArray out = cli.readAllStandardOutput();
    // Standard output must stay empty on such errors, so that a program reading the JSON never
    // meets a stray message. The explanation goes to standard error.
    if (errorCode < 0) {
        QVERIFY(out.isEmpty());
        QVERIFY(!cli.readAllStandardError().isEmpty());
        return;
    }
    const auto json = nlohmann::ordered_json::parse(out.toStdString());
    // The tool was given the bare file name, but it reports the full path.
    QCOMPARE(json["filePath"].get<std::string>(), path.toStdString());
    QCOMPARE(json["errorCode"].get<int>(), errorCode);
    QCOMPARE(QString::fromStdString(json["errorName"].get<std::string>()),
             parsingErrorName(ParsingError(errorCode)));
    // These keys must be there for failed checks too, so a reader of the output need not test for
    // them.
    for (const char* key : {"cameraId", "takeName", "takeType", "errorMsg", "camWidth", "camHeight", "fps",
                            "codecFourcc", "numFrames", "durationMs"})
        QVERIFY2(json.contains(key), key);
    // 45 frames at the fixture's 30 fps last 1.5 s, hence 1500 ms and "0:1.5". The rows with a
    // failed check go through here as well, so an error must not empty these fields.
    QCOMPARE(json["numFrames"].get<int>(), 45);
    QCOMPARE(json["durationText"].get<std::string>(), "0:1.5");
    QCOMPARE(json["videoMeta"]["duration"].get<int>(), 1500);
    QCOMPARE(json["videoMeta"]["width"].get<int>(), 64);
}

QTEST_GUILESS_MAIN(TestVideoParser)
#include "tst_video_parser.moc"

/*
 * Decides whether a video can become a take, first from its file and folder names and then from
 * its stream. The name helpers split text into tokens, from which the camera id and the take name
 * are derived. Parsing gathers all findings before it picks one error, so a refused file still
 * carries whatever was learned about it. The camera-number rule runs afterwards and only on a
 * result that has no error yet.
 */
#include "VideoFileParser.h"

#include "Log.h"
#include "VideoFileReader.h"

#include "CameraModel.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>

namespace {

const QStringList kCameraHints{QStringLiteral("cam"), QStringLiteral("camera")};
const QStringList kCalibrationHints{QStringLiteral("calibration"), QStringLiteral("calib"),
                                    QStringLiteral("extrinsic")};

bool isSeparator(QChar c) {
    // The range test must come first: toLatin1 gives 0 for characters outside Latin-1, and strchr
    // finds 0 at the end of the separator string, so those characters would count as separators.
    return c.unicode() < 128 && std::strchr(VideoFileParser::SEPARATORS, c.toLatin1());
}
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Neighbouring separators give empty pieces, so "a__b" yields "a", "" and "b". They do no harm,
// since a camera token needs a digit.
QStringList splitAtSeparators(const QString& text) {
    QStringList pieces;
    QString current;
    for (QChar c : text) {
        if (isSeparator(c)) {
            pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    pieces << current;
    return pieces;
}

// Only the last suffix is dropped: "run.cam01.mp4" leaves "run.cam01", whose dot then works as a
// separator.
QString baseName(const QString& videoPath) {
    return QFileInfo(videoPath).completeBaseName();
}
// Just the immediate parent folder counts; folders further up are ignored.
QString folderName(const QString& videoPath) {
    return QFileInfo(videoPath).absoluteDir().dirName();
}

// The first run of decimal digits in a text.
QString firstDigitRun(const QString& text) {
    int i = 0;
    while (i < text.size() && !isAsciiDigit(text.at(i)))
        ++i;
    int j = i;
    while (j < text.size() && isAsciiDigit(text.at(j)))
        ++j;
    return text.mid(i, j - i);
}

void fail(ParsedVideoMeta& meta, ParsingError code, const QString& message) {
    meta.errorCode = code;
    meta.errorMsg = message;
}

} // namespace

const QStringList& VideoFileParser::CAMERA_HINTS = kCameraHints;
const QStringList& VideoFileParser::CALIBRATION_HINTS = kCalibrationHints;

// Digits may stand anywhere in the token: "cam01" and "01cam" both leave "cam" and pass. Plain
// "cam" fails for want of a digit, and "cam01b" fails because "camb" is no hint.
bool VideoFileParser::isValiCamName(const QString& token) {
    const QString lower = token.toLower();
    QString rest;
    bool hasDigit = false;
    for (QChar c : lower) {
        if (isAsciiDigit(c))
            hasDigit = true;
        else
            rest += c;
    }
    return hasDigit && kCameraHints.contains(rest);
}

// Tokens of the file name are collected before those of the folder and the first one wins, so the
// folder decides only when the file name has no camera token.
std::optional<QString> VideoFileParser::extractCamId(const QString& videoPath) {
    QStringList tokens;
    for (const QString& piece : splitAtSeparators(baseName(videoPath)))
        if (isValiCamName(piece))
            tokens << piece;
    for (const QString& piece : splitAtSeparators(folderName(videoPath).toLower()))
        if (isValiCamName(piece))
            tokens << piece;
    if (tokens.isEmpty())
        return std::nullopt;
    QString digits = firstDigitRun(tokens.first());
    // Padding makes "Camera3" and "cam03" the same id, "cam03". Longer runs stay as they are, so
    // "cam012" remains distinct from "cam12".
    if (digits.size() < 2)
        digits = digits.rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("cam") + digits;
}

std::optional<int> VideoFileParser::extractCamIdNumber(const QString& videoPath) {
    const auto camId = extractCamId(videoPath);
    if (!camId)
        return std::nullopt;
    const QString digits = firstDigitRun(*camId);
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok);
    if (!ok || n > INT_MAX)
        return INT_MAX;
    return int(n);
}

// Turns "Run-1.cam02.mp4" into "run_1": separators become underscores, the text is lowercased, the
// camera token is cut out and the underscore left at the end is trimmed. A file named only by its
// camera has no take name.
std::optional<QString> VideoFileParser::extractTakeName(const QString& videoPath) {
    const QString base = baseName(videoPath);
    QString name;
    for (QChar c : base)
        name += isSeparator(c) ? QLatin1Char('_') : c;
    name = name.toLower();
    for (const QString& piece : splitAtSeparators(base))
        if (isValiCamName(piece))
            name.remove(piece.toLower());
    int start = 0;
    int end = int(name.size());
    while (start < end && isSeparator(name.at(start)))
        ++start;
    while (end > start && isSeparator(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool VideoFileParser::isExtrinsicVideoPath(const QString& videoPath) {
    const QString base = baseName(videoPath).toLower();
    const QString folder = folderName(videoPath).toLower();
    // Hints match as substrings, not whole tokens, so "precalib2" counts too, and a matching
    // folder makes each video directly in it extrinsic.
    return std::any_of(kCalibrationHints.begin(), kCalibrationHints.end(),
                       [&](const QString& hint) { return base.contains(hint) || folder.contains(hint); });
}

QString VideoFileParser::fourccText(double fourccProperty) {
    // Going through a signed 64-bit value keeps a negative property defined, where a direct cast
    // to unsigned would not be. The mask then keeps the low 32 bits.
    const auto code = static_cast<quint32>(static_cast<qint64>(fourccProperty) & 0xFFFFFFFF);
    // A container that reports no code keeps "unknown" rather than four NUL characters.
    if (code == 0)
        return QStringLiteral("unknown");
    QString text;
    // 0x31637661 reads as "avc1": the lowest byte, 0x61, is the "a".
    for (int i = 0; i < 4; ++i)
        text += QChar::fromLatin1(char((code >> (8 * i)) & 0xFF));
    return text;
}

void VideoFileParser::applyStreamProps(ParsedVideoMeta& meta, const vorn::VideoStreamProps& props) {
    using vorn::truncToInt;
    // A missing or negative count becomes 1, which the length check of parse then refuses.
    const int numFrames = std::max(1, truncToInt(props.frameCount));
    // NaN and negative rates read as 1 as well.
    const double fps = props.fps >= 1.0 ? props.fps : 1.0;
    // 250 frames at 25 fps give 10000 ms. One frame at 2000 fps would be cut from 0.5 to 0, hence
    // the lower bound.
    const int durationMs = std::max(1, truncToInt(double(numFrames) * (1000.0 / fps)));
    meta.camWidth = truncToInt(props.width);
    meta.camHeight = truncToInt(props.height);
    meta.fps = fps;
    meta.numFrames = numFrames;
    meta.durationMs = durationMs;
    meta.codecFourcc = fourccText(props.fourcc);
}

// The name results are stored before the file is touched, and a missing one is kept as an empty
// string, which the checks below take as not found.
ParsedVideoMeta VideoFileParser::parse(const QString& videoPath, const CameraModel* projectCamModel,
                                       int decodeThreads) {
    ParsedVideoMeta meta(videoPath);
    meta.takeType = isExtrinsicVideoPath(videoPath) ? TakeType::Extrinsic : TakeType::Action;
    meta.takeName = extractTakeName(videoPath).value_or(QString());
    meta.cameraId = extractCamId(videoPath).value_or(QString());

    bool opened = false;
    bool readable = false;
    bool longEnough = false;
    try {
        VideoFileReader reader;
        opened = reader.open(videoPath);
        if (opened) {
            applyStreamProps(meta, reader.streamProps());
            longEnough = isFrameCountSufficient(meta.numFrames);
            // Whether a frame decodes only matters once the name checks passed: a file that fails
            // them is not decoded at all.
            if (!meta.takeName.isEmpty() && !meta.cameraId.isEmpty())
                readable = reader.decodeFirstFrame(decodeThreads);
        }
    } catch (const std::exception& e) {
        vorn::log::warning("Failed to parse video file {}: {}", videoPath, e.what());
        // With the flags cleared, an exception is reported as a failed open, even if it came after
        // the properties were stored.
        opened = readable = longEnough = false;
    }

    // The first failing check sets the only error, so the order is the priority. Names come before
    // content, which is why skipping the decode above never shows up as an unreadable video.
    if (meta.takeName.isEmpty()) {
        fail(meta, ParsingError::TakeNameNotFound, QStringLiteral("Take name not found in file name"));
    } else if (meta.cameraId.isEmpty()) {
        fail(meta, ParsingError::CameraIdNotFound,
             QStringLiteral("Camera id not found in file name. Please use the tag [cam01, camera01, c01] to "
                            "indicate camera ID in the file name."));
    } else if (!opened) {
        fail(meta, ParsingError::VideoFileOpenFailed, QStringLiteral("Failed to open the video file"));
    } else if (!readable) {
        fail(meta, ParsingError::VideoFileReadFailed, QStringLiteral("Video is unreadable"));
    } else if (!longEnough) {
        fail(meta, ParsingError::VideoTooShort,
             QStringLiteral("Video has too or invalid number of few frames: %1").arg(meta.numFrames));
    } else if (projectCamModel &&
               !projectCamModel->checkValidCameraResolution(meta.cameraId, meta.camWidth, meta.camHeight)) {
        fail(meta, ParsingError::ResolutionMismatch,
             QStringLiteral("Video resolution does not match the project settings (%1 vs %2x%3)")
                 .arg(projectCamModel->resolutionText())
                 .arg(meta.camWidth)
                 .arg(meta.camHeight));
    }
    return meta;
}

void VideoFileParser::checkCameraNumber(ParsedVideoMeta& meta, int numberOfCameras) {
    // An earlier error is kept, since it says more about the file than its number does.
    if (!meta.isValid())
        return;
    const auto number = extractCamIdNumber(meta.filePath);
    if (!number)
        return;
    // With 4 cameras, 1 to 4 pass, while "cam00" and "cam05" are refused.
    if (*number == 0 || *number > numberOfCameras)
        fail(meta, ParsingError::CameraIdInvalid,
             QStringLiteral("Camera ID number %1 is not valid. Expected between 1 and %2")
                 .arg(*number)
                 .arg(numberOfCameras));
}

ParsedVideoMeta VideoFileParser::parseForProject(const QString& videoPath, const CameraModel* projectCamModel,
                                                 std::optional<int> numberOfCameras) {
    ParsedVideoMeta meta = parse(videoPath, projectCamModel);
    if (numberOfCameras)
        checkCameraNumber(meta, *numberOfCameras);
    return meta;
}

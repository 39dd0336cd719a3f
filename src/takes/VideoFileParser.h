#pragma once
// The checks a file passes before it may become a take video: camera id and take name from its name,
// take type from its name and folder, then readability, length and resolution from its content.
// Stateless; safe on any thread.

#include "ParsedVideoMeta.h"
#include "VideoFileAccess.h"
#include "VideoFileReader.h"

#include <QString>
#include <QStringList>

#include <optional>

class CameraModel;

class VideoFileParser {
public:
    static constexpr const char* SEPARATORS = " _-:.";
    static const QStringList& CAMERA_HINTS;      // "cam", "camera"
    static const QStringList& CALIBRATION_HINTS; // "calibration", "calib", "extrinsic"

    // Never throws: every outcome is a result with its error code and message. The first frame is
    // decoded on decodeThreads decoder threads.
    static ParsedVideoMeta parse(const QString& videoPath, const CameraModel* projectCamModel = nullptr,
                                 int decodeThreads = VideoFileReader::FIRST_FRAME_THREADS);

    // parse, then the project's camera-number rule (below) when a number of cameras is given.
    static ParsedVideoMeta parseForProject(const QString& videoPath, const CameraModel* projectCamModel,
                                           std::optional<int> numberOfCameras);
    // The camera-number rule: a result without error whose camera number is 0 or above the number of
    // cameras becomes CameraIdInvalid.
    static void checkCameraNumber(ParsedVideoMeta& meta, int numberOfCameras);

    // A camera token: without its digits it reads "cam" or "camera" (ignoring case), and it has digits.
    static bool isValiCamName(const QString& token);
    static std::optional<QString> extractCamId(const QString& videoPath);
    // The first digit run of the camera id; a run too long for an int saturates at INT_MAX (it can never
    // be a valid camera number, and must not read as "no number").
    static std::optional<int> extractCamIdNumber(const QString& videoPath);
    static std::optional<QString> extractTakeName(const QString& videoPath);
    static bool isExtrinsicVideoPath(const QString& videoPath);

    // The stream arithmetic of a parse, apart from the file: frame count and fps raised to at least 1,
    // the duration from them, the four-character code least significant byte first.
    static void applyStreamProps(ParsedVideoMeta& meta, const vorn::VideoStreamProps& props);
    static QString fourccText(double fourccProperty);
    static bool isFrameCountSufficient(int numFrames) { return numFrames > 5; }
};

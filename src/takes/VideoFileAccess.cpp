/*
 * Opens a video for OpenCV's capture, copies its stream properties as raw doubles, and turns such
 * doubles into ints. The properties stay unconverted here, so callers that need integers pass them
 * through the truncation.
 */
#include "VideoFileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace vorn {

bool openVideoFile(cv::VideoCapture& capture, const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    const std::string local = QFile::encodeName(info.absoluteFilePath()).toStdString();
    return capture.open(local, cv::CAP_FFMPEG) && capture.isOpened();
}

VideoStreamProps readStreamProps(cv::VideoCapture& capture) {
    VideoStreamProps p;
    p.fps = capture.get(cv::CAP_PROP_FPS);
    p.frameCount = capture.get(cv::CAP_PROP_FRAME_COUNT);
    p.width = capture.get(cv::CAP_PROP_FRAME_WIDTH);
    p.height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
    p.fourcc = capture.get(cv::CAP_PROP_FOURCC);
    p.bitrate = capture.get(cv::CAP_PROP_BITRATE);
    p.guid = capture.get(cv::CAP_PROP_GUID);
    p.isoSpeed = capture.get(cv::CAP_PROP_ISO_SPEED);
    p.orientation = capture.get(cv::CAP_PROP_ORIENTATION_META);
    return p;
}

int truncToInt(double value) {
    // NaN goes first because it fails both comparisons below and would reach the cast. Otherwise
    // 12.9 gives 12, -12.9 gives -12, and 3e9 stops at the int maximum.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace vorn

#pragma once
// Real small video files for tests, written with OpenCV's VideoWriter, and the project folders that hold
// them. Every frame carries its own number in its pixels (a 4x4 grid of black and white cells), so that
// a test can tell which frame it is looking at, after lossy compression too.

#include <QImage>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <string>

namespace vorn::test {

struct VideoParams {
    int width = 64;
    int height = 48;
    double fps = 30.0;
    int frames = 10;
    // Empty: chosen by the extension (.mp4/.mov "mp4v", .avi/.mkv "MJPG", .flv "FLV1", .wmv "WMV2").
    // Others that work here: "avc1" (.mp4), "XVID" (.avi), "X264" (.mkv), "WMV1" (.wmv).
    std::string fourcc;
};

// Writes the video (folders created); false, with a warning, when OpenCV could not write it.
bool writeVideo(const QString& path, const VideoParams& params = {});

// The picture of frame `index` (0..32767): the top-left cell is always white, the other 15 cells hold
// the bits of the index, least significant first, row by row.
cv::Mat makeFrame(int index, int width, int height);
// The frame number drawn by makeFrame, or -1 when the picture does not carry one.
int frameIndexOf(const cv::Mat& frame);
// The same for a picture as the player hands it over (any format); -2 for a null picture.
int frameIndexOf(const QImage& picture);

// Copies the first `keepFraction` of a file's bytes (a file cut off mid-write).
bool writeTruncatedCopy(const QString& src, const QString& dst, double keepFraction);

// An AVI (MJPG) whose header and index are intact but whose frame data is blanked: it opens, reports its
// size and frame count, and yields no frame. The path should end in ".avi".
bool writeUnreadableVideo(const QString& path, const VideoParams& params = {});

// The project's videos folder in the current (test) HOME, created.
QString projectVideosDir(const QString& projectId);
// Writes a video into the project's videos folder; with a camera id it also gets its metadata file (the
// way an import leaves it). Returns the video's path, or "" on failure.
QString addProjectVideo(const QString& projectId, const QString& fileName, const VideoParams& params = {},
                        const QString& cameraId = QString());
// A folder of camera recordings: for every take name, one file "<take>_cam<NN><extension>" per camera
// (cam01 ...). Returns the paths written, in order; empty on any failure.
QStringList writeTakeFolder(const QString& dir, const QStringList& takeNames, int numCameras,
                            const VideoParams& params = {},
                            const QString& extension = QStringLiteral(".mp4"));

} // namespace vorn::test

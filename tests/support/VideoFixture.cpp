/*
 * Draws each frame's index as black and white cells, encodes such frames through OpenCV's FFmpeg
 * writer, and reads the index back from a decoded picture. makeFrame and frameIndexOf share
 * cellRect, so drawing and reading agree on the layout whatever size the picture has. Other
 * writers build on writeVideo: one blanks frame data in its result, one adds metadata in a project
 * folder, one fills a folder with the takes of several cameras. writeTruncatedCopy works on an
 * existing file and doesn't look at its format.
 */
#include "VideoFixture.h"

#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <iostream>

namespace vorn::test {

namespace {

constexpr int kGrid = 4;

cv::Rect cellRect(int cell, int width, int height) {
    const int cx = cell % kGrid;
    const int cy = cell / kGrid;
    // Neighbouring cells round their shared edge the same way, so they meet without gap or overlap
    // even when the size is no multiple of 4: width 50 gives the edges 0, 12, 25, 37, 50.
    const int x0 = cx * width / kGrid;
    const int y0 = cy * height / kGrid;
    const int x1 = (cx + 1) * width / kGrid;
    const int y1 = (cy + 1) * height / kGrid;
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string defaultFourcc(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "avi" || ext == "mkv")
        return "MJPG";
    if (ext == "flv")
        return "FLV1"; // OpenCV warns that the container stores the codec under another tag, and writes it
    if (ext == "wmv")
        return "WMV2";
    return "mp4v";
}

} // namespace

cv::Mat makeFrame(int index, int width, int height) {
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int cell = 0; cell < kGrid * kGrid; ++cell) {
        // Index 5 has bits 0 and 2 set, so cells 1 and 3 turn white beside cell 0. Bits above 14
        // have no cell: 32768 draws the same picture as 0.
        const bool white = cell == 0 || ((index >> (cell - 1)) & 1);
        if (white)
            frame(cellRect(cell, width, height)).setTo(cv::Scalar(255, 255, 255));
    }
    return frame;
}

int frameIndexOf(const cv::Mat& frame) {
    if (frame.empty())
        return -1;
    cv::Mat gray;
    if (frame.channels() == 3)
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
    else
        gray = frame;
    auto cellIsWhite = [&](int cell) {
        cv::Rect r = cellRect(cell, gray.cols, gray.rows);
        // The inner half of the cell: edges blur under compression and scaling.
        r = cv::Rect(r.x + r.width / 4, r.y + r.height / 4, std::max(1, r.width / 2),
                     std::max(1, r.height / 2));
        return cv::mean(gray(r))[0] > 128.0;
    };
    // Without this marker cell, an all-black picture would read as frame 0.
    if (!cellIsWhite(0))
        return -1;
    int index = 0;
    for (int cell = 1; cell < kGrid * kGrid; ++cell)
        if (cellIsWhite(cell))
            index |= 1 << (cell - 1);
    return index;
}

int frameIndexOf(const QImage& picture) {
    if (picture.isNull())
        return -2;
    const QImage img = picture.convertToFormat(QImage::Format_RGBA8888);
    // The view borrows img's pixels, with its row stride, and is valid only while img lives;
    // cvtColor writes into a Mat of its own.
    cv::Mat view(img.height(), img.width(), CV_8UC4, const_cast<uchar*>(img.constBits()),
                 size_t(img.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGBA2BGR);
    return frameIndexOf(bgr);
}

bool writeVideo(const QString& path, const VideoParams& params) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string fcc = params.fourcc.empty() ? defaultFourcc(path) : params.fourcc;
    cv::VideoWriter writer;
    // Takes the first four characters, so a given fourcc must have at least that many.
    const int code = cv::VideoWriter::fourcc(fcc[0], fcc[1], fcc[2], fcc[3]);
    if (!writer.open(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG, code, params.fps,
                     cv::Size(params.width, params.height))) {
        std::cerr << "writeVideo: cannot open a writer for " << path.toStdString() << " (" << fcc << ")\n";
        return false;
    }
    for (int i = 0; i < params.frames; ++i)
        writer.write(makeFrame(i, params.width, params.height));
    // Finishes the file, so that the size checked next is that of the complete video.
    writer.release();
    return QFileInfo(path).size() > 0;
}

bool writeTruncatedCopy(const QString& src, const QString& dst, double keepFraction) {
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    QDir().mkpath(QFileInfo(dst).absolutePath());
    QFile out(dst);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Rounds down: half of 1001 bytes keeps 500. The fraction must lie between 0 and 1, since the
    // count goes to write() as it is.
    const qint64 keep = qint64(double(data.size()) * keepFraction);
    return out.write(data.constData(), keep) == keep;
}

bool writeUnreadableVideo(const QString& path, const VideoParams& params) {
    VideoParams mjpg = params;
    mjpg.fourcc = "MJPG";
    if (!writeVideo(path, mjpg))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = f.readAll();
    f.close();
    // Every "00dc" chunk (compressed video data) of the movie list keeps its size and loses its content.
    qsizetype pos = data.indexOf("movi");
    int blanked = 0;
    while (pos >= 0 && (pos = data.indexOf("00dc", pos)) >= 0 && pos + 8 <= data.size()) {
        // The chunk's length follows its four-byte tag, lowest byte first: the bytes 10 02 00 00
        // (hex) give 528. The content starts at pos + 8.
        const quint32 size = quint32(uchar(data[pos + 4])) | quint32(uchar(data[pos + 5])) << 8 |
                             quint32(uchar(data[pos + 6])) << 16 | quint32(uchar(data[pos + 7])) << 24;
        // A length that runs past the end of the data stops the loop before the fill could write
        // outside the buffer.
        if (pos + 8 + qsizetype(size) > data.size())
            break;
        std::fill(data.begin() + pos + 8, data.begin() + pos + 8 + size, '\0');
        pos += 8 + size;
        ++blanked;
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return blanked > 0 && f.write(data) == data.size();
}

QString projectVideosDir(const QString& projectId) {
    return vorn::getProjectVideosDir(projectId);
}

QString addProjectVideo(const QString& projectId, const QString& fileName, const VideoParams& params,
                        const QString& cameraId) {
    const QString path = QDir(projectVideosDir(projectId)).filePath(fileName);
    if (!writeVideo(path, params))
        return QString();
    if (!cameraId.isEmpty()) {
        // A failed metadata save returns "" too, though the video written above stays on disk.
        McTakeVideo video(McVideoManager::exactVideoIdFromVideoPath(path), path);
        video.setCameraId(cameraId);
        if (video.lastSaveFailed())
            return QString();
    }
    return path;
}

QStringList writeTakeFolder(const QString& dir, const QStringList& takeNames, int numCameras,
                            const VideoParams& params, const QString& extension) {
    QStringList paths;
    for (const QString& take : takeNames) {
        for (int cam = 1; cam <= numCameras; ++cam) {
            // Take "a" with two cameras gives a_cam01.mp4 and a_cam02.mp4 before the next take
            // begins.
            const QString path = QDir(dir).filePath(
                QStringLiteral("%1_cam%2%3").arg(take).arg(cam, 2, 10, QLatin1Char('0')).arg(extension));
            if (!writeVideo(path, params))
                return {};
            paths << path;
        }
    }
    return paths;
}

} // namespace vorn::test

#pragma once
// Reads a local video file with libavformat/libavcodec directly: the stream properties from the
// container without decoding a picture, and the first frame on a decoder thread count of the caller's
// choosing. OpenCV's capture decodes on one thread per core whatever the process may use and cannot be
// told otherwise, which makes a first frame cost several times what one thread needs.
//
// The properties and the first frame are those OpenCV's FFmpeg capture reports for the same file (frame
// rate, frame count, size after the orientation is applied, four-character code, bit rate, orientation;
// BGR pixels converted the same way), so files read before and after give the same results.
//
// One reader per thread; separate readers may run on any threads at once.

#include "VideoFileAccess.h"

#include <QString>

#include <opencv2/core.hpp>

#include <memory>

class VideoFileReader {
public:
    // A first frame is decoded on one thread: frame threads only delay the first picture (each thread
    // takes a packet before any frame comes out), and scans already read files side by side.
    static constexpr int FIRST_FRAME_THREADS = 1;

    VideoFileReader();
    ~VideoFileReader();
    VideoFileReader(const VideoFileReader&) = delete;
    VideoFileReader& operator=(const VideoFileReader&) = delete;

    // Opens an existing regular file (never a device, FIFO or folder, and without blocking) and reads
    // its container header and stream parameters. The demuxer may not open any other file or address.
    // False, with errorString(), when the file is not a regular file or holds no readable video stream.
    bool open(const QString& path);
    bool isOpen() const;
    QString errorString() const;

    // The properties of the video stream; the defaults (all 0, orientation -1) when not open.
    vorn::VideoStreamProps streamProps() const;

    // Decodes the first picture of the video stream on `threads` decoder threads (0: libavcodec's
    // choice) and returns it as 8-bit BGR, turned upright by the stream's orientation. False when no
    // picture can be decoded. Call once, right after open.
    bool readFirstFrame(cv::Mat& bgr, int threads = FIRST_FRAME_THREADS);
    // Whether the first picture decodes, without converting it. Call once, right after open.
    bool decodeFirstFrame(int threads = FIRST_FRAME_THREADS);

private:
    bool firstFrame(cv::Mat* bgr, int threads);
    struct Impl;
    std::unique_ptr<Impl> d;
};

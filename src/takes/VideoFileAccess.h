#pragma once
// Opening video files with OpenCV's capture, and the stream properties the program keeps of a video.
// Metadata and first frames are read with VideoFileReader, which reports the same properties without
// OpenCV's decoder threads; the capture stays for reading frames in sequence and as the reference the
// reader is checked against.

#include <QString>

#include <opencv2/videoio.hpp>

namespace vorn {

// Opens a local video file with the FFmpeg back end only. The path is made absolute first, so that no
// file name is ever taken for a stream address, a protocol or an image-sequence pattern. False when the
// path is not an existing regular file or FFmpeg cannot open it. May throw cv::Exception.
bool openVideoFile(cv::VideoCapture& capture, const QString& path);

// The capture properties the program reads from a video stream, as OpenCV reports them.
struct VideoStreamProps {
    double fps = 0;
    double frameCount = 0;
    double width = 0;
    double height = 0;
    double fourcc = 0;
    double bitrate = 0;
    double guid = 0;
    double isoSpeed = 0;
    double orientation = -1;
};

// Reads the properties of an opened capture. May throw cv::Exception.
VideoStreamProps readStreamProps(cv::VideoCapture& capture);

// A capture property cut to an integer as C does, with NaN giving 0 and values beyond the int range
// clamped, so that a broken container never causes undefined behaviour.
int truncToInt(double value);

} // namespace vorn

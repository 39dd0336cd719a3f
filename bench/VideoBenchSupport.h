#pragma once
// What the video benchmarks measure against, in the same run:
// - the limit: the bare libavformat/libavcodec work a parse cannot do without (open the container,
//   decode the first picture on one decoder thread), with no conversion and no checks;
// - the OpenCV path the parser and the thumbnails took before: a capture opened with FFmpeg, which
//   decodes on one thread per core whatever the process may use, one frame read, the properties read.

#include "ParsedVideoMeta.h"
#include "VideoFileAccess.h"
#include "VideoFileParser.h"

#include <QFile>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <opencv2/videoio.hpp>

namespace vorn::bench {

// Opens the file and decodes its first picture on one thread. True when a picture came out.
inline bool decodeFirstFrameOneThread(const QString& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    const int stream = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    bool got = false;
    if (stream >= 0) {
        const AVCodecParameters* par = ic->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (ctx && avcodec_parameters_to_context(ctx, par) >= 0) {
            ctx->thread_count = 1;
            if (avcodec_open2(ctx, codec, nullptr) >= 0) {
                while (!got && av_read_frame(ic, pkt) >= 0) {
                    if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0)
                        got = avcodec_receive_frame(ctx, frame) >= 0;
                    av_packet_unref(pkt);
                }
                if (!got && avcodec_send_packet(ctx, nullptr) >= 0)
                    got = avcodec_receive_frame(ctx, frame) >= 0;
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&ic);
    return got;
}

// The parse as it was: the name rules, then OpenCV's capture, one frame read, the stream properties
// (the resolution and camera-number rules, which read no file, are left out).
inline ParsedVideoMeta parseMetaWithOpenCv(const QString& path) {
    ParsedVideoMeta meta(path);
    meta.takeType = VideoFileParser::isExtrinsicVideoPath(path) ? TakeType::Extrinsic : TakeType::Action;
    meta.takeName = VideoFileParser::extractTakeName(path).value_or(QString());
    meta.cameraId = VideoFileParser::extractCamId(path).value_or(QString());
    cv::VideoCapture capture;
    if (!vorn::openVideoFile(capture, path)) {
        meta.errorCode = ParsingError::VideoFileOpenFailed;
        return meta;
    }
    cv::Mat frame;
    const bool readable = capture.read(frame) && !frame.empty();
    VideoFileParser::applyStreamProps(meta, vorn::readStreamProps(capture));
    if (meta.takeName.isEmpty())
        meta.errorCode = ParsingError::TakeNameNotFound;
    else if (meta.cameraId.isEmpty())
        meta.errorCode = ParsingError::CameraIdNotFound;
    else if (!readable)
        meta.errorCode = ParsingError::VideoFileReadFailed;
    else if (!VideoFileParser::isFrameCountSufficient(meta.numFrames))
        meta.errorCode = ParsingError::VideoTooShort;
    return meta;
}

inline bool parseWithOpenCv(const QString& path) {
    return parseMetaWithOpenCv(path).isValid();
}

// The metadata query as it was: the capture opened for its properties.
inline bool metadataWithOpenCv(const QString& path) {
    cv::VideoCapture capture;
    if (!vorn::openVideoFile(capture, path))
        return false;
    return vorn::readStreamProps(capture).fps > 0;
}

} // namespace vorn::bench

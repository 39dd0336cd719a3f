#include "VideoFileReader.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Packets read without a picture before the first frame is given up (as many as the capture allows).
constexpr int kMaxPacketsWithoutPicture = 1 << 12;
constexpr double kEpsZero = 0.000025;

// The decoder white list given to the stream analysis: it names no decoder, so the analysis reads
// container and parser information only and never decodes a picture (the pixel format, the one thing
// it would decode for, is not needed for the properties).
constexpr const char* kNoDecoder = "vornia-no-decoder";
// Marks our own demuxer contexts for the log filter.
const char kContextMarker = 0;

// libav* reports the refused decoders of the analysis as errors; they are expected and dropped, as are
// our demuxers' warnings about the missing pixel format. Everything else goes to the default output.
void logFilter(void* avcl, int level, const char* fmt, va_list args) {
    if (avcl) {
        const AVClass* cls = *static_cast<const AVClass* const*>(avcl);
        if (cls && cls->class_name) {
            if (std::strcmp(cls->class_name, "AVCodecContext") == 0) {
                const auto* ctx = static_cast<const AVCodecContext*>(avcl);
                if (ctx->codec_whitelist && std::strcmp(ctx->codec_whitelist, kNoDecoder) == 0)
                    return;
            } else if (std::strcmp(cls->class_name, "AVFormatContext") == 0) {
                const auto* ctx = static_cast<const AVFormatContext*>(avcl);
                if (ctx->opaque == &kContextMarker && level > AV_LOG_ERROR)
                    return;
            }
        }
    }
    av_log_default_callback(avcl, level, fmt, args);
}

void installLogFilter() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFilter); });
}

// The demuxer may open nothing but the file it was given: no other file, device or address named
// inside a file (playlists, references, concatenation lists).
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

int readFd(void* opaque, uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buf, size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t pos = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : int64_t(pos);
}

double r2d(AVRational r) {
    return r.num == 0 || r.den == 0 ? 0.0 : double(r.num) / double(r.den);
}

QString avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// The four-character code as the capture reports it: the container's tag; without one, the first four
// letters of the codec's name.
double fourccOf(const AVCodecParameters* par) {
    const unsigned tag = par->codec_tag;
    if (tag || par->codec_id == AV_CODEC_ID_NONE)
        return double(tag);
    const char* name = avcodec_get_name(par->codec_id);
    if (!name || std::strlen(name) < 4 || std::strcmp(name, "unknown_codec") == 0)
        return double(tag);
    const auto c = [name](int i) { return unsigned(static_cast<unsigned char>(name[i])); };
    return double(c(0) | c(1) << 8 | c(2) << 16 | c(3) << 24);
}

} // namespace

struct VideoFileReader::Impl {
    int fd = -1;
    AVFormatContext* ic = nullptr;
    AVIOContext* pb = nullptr;
    int stream = -1;
    int rotation = 0; // the display rotation in degrees, 0..359, as the capture reports it
    bool frameTried = false;
    QString error;

    ~Impl() { close(); }

    void close() {
        if (ic)
            avformat_close_input(&ic);
        if (pb) {
            av_freep(&pb->buffer);
            avio_context_free(&pb);
        }
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        stream = -1;
    }

    bool fail(const QString& message) {
        error = message;
        close();
        return false;
    }

    bool openFile(const QString& path) {
        const QByteArray local = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        // Non-blocking, so that a FIFO or device put in the file's place cannot hang the open.
        fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return fail(QStringLiteral("not a regular file"));
        return true;
    }

    // Opens the container and analyses the streams; without decoding when `decode` is false.
    bool openContainer(const QString& path, bool decode) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer)
            return fail(QStringLiteral("out of memory"));
        pb = avio_alloc_context(buffer, kIoBufferSize, 0, &fd, readFd, nullptr, seekFd);
        if (!pb) {
            av_free(buffer);
            return fail(QStringLiteral("out of memory"));
        }
        ic = avformat_alloc_context();
        if (!ic)
            return fail(QStringLiteral("out of memory"));
        ic->pb = pb;
        ic->flags |= AVFMT_FLAG_CUSTOM_IO;
        ic->io_open = refuseNestedOpen;
        ic->opaque = const_cast<char*>(&kContextMarker);
        // The name only helps the format probe; the file itself is read through pb.
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        int rc = avformat_open_input(&ic, name.constData(), nullptr, nullptr);
        if (rc < 0) {
            ic = nullptr; // freed by the failed open
            return fail(avError(rc));
        }
        // On the demuxer, so that it also covers streams that appear only while the analysis reads
        // packets (as in FLV files).
        if (!decode && !(ic->codec_whitelist = av_strdup(kNoDecoder)))
            return fail(QStringLiteral("out of memory"));
        rc = avformat_find_stream_info(ic, nullptr);
        if (rc < 0)
            return fail(avError(rc));
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream = int(i);
                break;
            }
        }
        if (stream < 0)
            return fail(QStringLiteral("no video stream"));
        const AVCodecParameters* par = ic->streams[stream]->codecpar;
        if (!avcodec_find_decoder(par->codec_id))
            return fail(QStringLiteral("no decoder for %1").arg(avcodec_get_name(par->codec_id)));
        return true;
    }

    void readRotation() {
        rotation = 0;
        const uint8_t* matrix =
            av_stream_get_side_data(ic->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (!matrix)
            return;
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (std::isnan(angle))
            return;
        rotation = int(std::lrint(angle));
        rotation %= 360;
        if (rotation < 0)
            rotation += 360;
    }
};

VideoFileReader::VideoFileReader()
    : d(std::make_unique<Impl>()) {}

VideoFileReader::~VideoFileReader() = default;

bool VideoFileReader::open(const QString& path) {
    installLogFilter();
    d->close();
    d->error.clear();
    d->frameTried = false;
    if (path.isEmpty())
        return d->fail(QStringLiteral("no file name"));
    if (!d->openFile(path) || !d->openContainer(path, false))
        return false;
    // A codec whose frame size only decoding tells (none of the usual camera codecs): analyse again,
    // decoding this time.
    const AVCodecParameters* par = d->ic->streams[d->stream]->codecpar;
    if (par->width <= 0 || par->height <= 0) {
        d->close();
        if (!d->openFile(path) || !d->openContainer(path, true))
            return false;
    }
    d->readRotation();
    return true;
}

bool VideoFileReader::isOpen() const {
    return d->ic && d->stream >= 0;
}

QString VideoFileReader::errorString() const {
    return d->error;
}

vorn::VideoStreamProps VideoFileReader::streamProps() const {
    vorn::VideoStreamProps p;
    if (!isOpen())
        return p;
    const AVStream* st = d->ic->streams[d->stream];
    const AVCodecParameters* par = st->codecpar;
    double fps = r2d(st->avg_frame_rate);
    if (fps < kEpsZero) {
        const double tb = r2d(st->time_base);
        fps = tb > 0 ? 1.0 / tb : 0.0;
    }
    double seconds = double(d->ic->duration) / double(AV_TIME_BASE);
    if (seconds < kEpsZero)
        seconds = double(st->duration) * r2d(st->time_base);
    double frames = double(st->nb_frames);
    if (st->nb_frames == 0)
        frames = std::floor(seconds * fps + 0.5);
    const bool swap = d->rotation % 180 != 0;
    p.fps = fps;
    p.frameCount = frames;
    p.width = swap ? par->height : par->width;
    p.height = swap ? par->width : par->height;
    p.fourcc = fourccOf(par);
    p.bitrate = double(d->ic->bit_rate / 1000);
    p.guid = 0;
    p.isoSpeed = 0;
    p.orientation = d->rotation;
    return p;
}

bool VideoFileReader::readFirstFrame(cv::Mat& bgr, int threads) {
    bgr.release();
    return firstFrame(&bgr, threads);
}

bool VideoFileReader::decodeFirstFrame(int threads) {
    return firstFrame(nullptr, threads);
}

bool VideoFileReader::firstFrame(cv::Mat* out, int threads) {
    if (!isOpen() || d->frameTried)
        return false;
    d->frameTried = true;
    const AVCodecParameters* par = d->ic->streams[d->stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* rgb = av_frame_alloc();
    SwsContext* sws = nullptr;
    bool ok = false;
    const auto cleanup = [&] {
        sws_freeContext(sws);
        av_frame_free(&rgb);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    };
    if (!ctx || !pkt || !frame || !rgb || avcodec_parameters_to_context(ctx, par) < 0) {
        cleanup();
        return false;
    }
    ctx->thread_count = threads < 0 ? 1 : threads;
    ctx->pkt_timebase = d->ic->streams[d->stream]->time_base;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        d->error = QStringLiteral("cannot open the decoder");
        cleanup();
        return false;
    }

    bool gotPicture = false;
    bool flushed = false;
    int misses = 0;
    while (!gotPicture && misses <= kMaxPacketsWithoutPicture) {
        int rc = 0;
        if (!flushed) {
            rc = av_read_frame(d->ic, pkt);
            if (rc == AVERROR(EAGAIN)) {
                ++misses;
                continue;
            }
            if (rc < 0) {
                flushed = true; // end of file or a read error: drain what the decoder holds
                rc = avcodec_send_packet(ctx, nullptr);
            } else if (pkt->stream_index != d->stream) {
                av_packet_unref(pkt);
                ++misses;
                continue;
            } else {
                rc = avcodec_send_packet(ctx, pkt);
                av_packet_unref(pkt);
            }
            // A packet the decoder refuses ends the attempt, as it does for the capture.
            if (rc < 0 && rc != AVERROR_EOF)
                break;
        }
        rc = avcodec_receive_frame(ctx, frame);
        if (rc >= 0) {
            gotPicture = true;
        } else if (rc == AVERROR_EOF) {
            break;
        } else {
            ++misses; // EAGAIN: more packets needed; other errors: a broken picture, try the next
            if (flushed && rc == AVERROR(EAGAIN))
                break;
        }
    }

    if (gotPicture && !out) {
        ok = frame->width > 0 && frame->height > 0;
    } else if (gotPicture && frame->width > 0 && frame->height > 0) {
        cv::Mat& bgr = *out;
        // Converted as the capture converts: same size, bicubic filter flag, BGR24.
        sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                             frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        rgb->format = AV_PIX_FMT_BGR24;
        rgb->width = frame->width;
        rgb->height = frame->height;
        if (sws && av_frame_get_buffer(rgb, 32) == 0) {
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize);
            cv::Mat view(frame->height, frame->width, CV_8UC3, rgb->data[0], size_t(rgb->linesize[0]));
            switch (d->rotation) {
            case 90:
                cv::rotate(view, bgr, cv::ROTATE_90_CLOCKWISE);
                break;
            case 180:
                cv::rotate(view, bgr, cv::ROTATE_180);
                break;
            case 270:
                cv::rotate(view, bgr, cv::ROTATE_90_COUNTERCLOCKWISE);
                break;
            default:
                bgr = view.clone();
            }
            ok = !bgr.empty();
        }
    }
    cleanup();
    return ok;
}

/*
 * Moves one video's metadata between three forms: the container's stream properties, a JSON object
 * and a QVariantMap. It comes in through readFromVideo, which opens the file and passes its
 * properties to fromStreamProps, or through fromJson, which starts from a default record and fills
 * it key by key. Both ways narrow the integer fields with truncToInt.
 */
#include "VideoMeta.h"

#include "Log.h"
#include "RecordJson.h"
#include "VideoFileReader.h"

using nlohmann::ordered_json;

using vorn::recordjson::realOr;

namespace {

// Reads the value as a real first, so that a width stored as 1920.0 is taken too, and cuts it to
// an int afterwards.
int intOr(const ordered_json& obj, const char* key, int fallback) {
    return vorn::truncToInt(realOr(obj, key, fallback));
}

} // namespace

ordered_json VideoMeta::toJson() const {
    ordered_json o = ordered_json::object();
    o["duration"] = duration;
    o["fps"] = fps;
    o["width"] = width;
    o["height"] = height;
    o["bitrate"] = bitrate;
    o["frameCount"] = frameCount;
    o["videoGuid"] = videoGuid;
    o["isoSpeed"] = isoSpeed;
    o["orientationMeta"] = orientationMeta;
    return o;
}

VideoMeta VideoMeta::fromJson(const ordered_json& obj) {
    VideoMeta m;
    // Null or an array gives the default record, whose zero sizes make isValid() false.
    if (!obj.is_object())
        return m;
    m.duration = intOr(obj, "duration", m.duration);
    m.fps = realOr(obj, "fps", m.fps);
    m.width = intOr(obj, "width", m.width);
    m.height = intOr(obj, "height", m.height);
    m.bitrate = realOr(obj, "bitrate", m.bitrate);
    m.frameCount = intOr(obj, "frameCount", m.frameCount);
    m.videoGuid = realOr(obj, "videoGuid", m.videoGuid);
    m.isoSpeed = realOr(obj, "isoSpeed", m.isoSpeed);
    m.orientationMeta = realOr(obj, "orientationMeta", m.orientationMeta);
    return m;
}

QVariantMap VideoMeta::toVariantMap() const {
    return {{"duration", duration},   {"fps", fps},           {"width", width},
            {"height", height},       {"bitrate", bitrate},   {"frameCount", frameCount},
            {"videoGuid", videoGuid}, {"isoSpeed", isoSpeed}, {"orientationMeta", orientationMeta}};
}

VideoMeta VideoMeta::fromStreamProps(const vorn::VideoStreamProps& p) {
    using vorn::truncToInt;
    VideoMeta m;
    m.fps = p.fps;
    m.frameCount = truncToInt(p.frameCount);
    // 100 frames at 30 fps are 3333.33 ms, cut to 3333. The test on fps keeps a rate of 0 from
    // dividing.
    m.duration = p.fps > 0 ? truncToInt(p.frameCount / p.fps * 1000.0) : 0;
    m.width = truncToInt(p.width);
    m.height = truncToInt(p.height);
    m.bitrate = p.bitrate;
    m.videoGuid = p.guid;
    m.isoSpeed = p.isoSpeed;
    m.orientationMeta = p.orientation;
    return m;
}

VideoMeta VideoMeta::readFromVideo(const QString& videoPath) {
    try {
        // The container's header only: no picture is decoded for the metadata.
        VideoFileReader reader;
        if (!reader.open(videoPath))
            return VideoMeta();
        return fromStreamProps(reader.streamProps());
    } catch (const std::exception& e) {
        vorn::log::warning("Failed to read metadata of {}: {}", videoPath, e.what());
        return VideoMeta();
    }
}

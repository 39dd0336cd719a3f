#pragma once
// The technical metadata of one video file, as the container reports it (the values OpenCV's capture
// reports for the same file).

#include "VideoFileAccess.h"

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

struct VideoMeta {
    int duration = 0; // ms
    double fps = 0;
    int width = 0;
    int height = 0;
    int frameCount = 0;
    double bitrate = 0;
    double videoGuid = 0;
    double isoSpeed = 0;
    double orientationMeta = -1;

    bool isValid() const { return duration > 0 && fps > 0 && width > 0 && height > 0; }
    bool operator==(const VideoMeta&) const = default;

    // Keys in the order duration, fps, width, height, bitrate, frameCount, videoGuid, isoSpeed,
    // orientationMeta.
    nlohmann::ordered_json toJson() const;
    // A missing key, or one that holds no number, takes its default.
    static VideoMeta fromJson(const nlohmann::ordered_json& obj);
    QVariantMap toVariantMap() const;

    // The duration is frame count / fps * 1000, and 0 when the fps is not above 0.
    static VideoMeta fromStreamProps(const vorn::VideoStreamProps& props);
    // Reads the file's properties from its container without decoding. A file that cannot be opened
    // gives the default, invalid metadata; this never throws.
    static VideoMeta readFromVideo(const QString& videoPath);
};

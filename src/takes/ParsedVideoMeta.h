#pragma once
// What the checks of a candidate video file found: name parts, stream facts and the first failure.

#include "TakeType.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

enum class ParsingError {
    NoError = 0,
    CameraIdNotFound = 1,
    TakeNameNotFound = 2,
    VideoFileOpenFailed = 3,
    VideoFileReadFailed = 4,
    VideoTooShort = 5,
    ResolutionMismatch = 6,
    CameraIdInvalid = 7,
};

// The member's name ("VideoTooShort").
QString parsingErrorName(ParsingError error);

struct ParsedVideoMeta {
    explicit ParsedVideoMeta(const QString& path)
        : filePath(path) {}

    QString filePath;
    QString cameraId;
    QString takeName;
    TakeType takeType = TakeType::Action;
    QString errorMsg;
    ParsingError errorCode = ParsingError::NoError;
    int camWidth = 0;
    int camHeight = 0;
    double fps = 0.0;
    QString codecFourcc = QStringLiteral("unknown");
    int numFrames = 0;
    int durationMs = 0;

    QSize videoSize() const { return QSize(camWidth, camHeight); }
    bool isValid() const { return errorCode == ParsingError::NoError; }
    // Whole minutes, a colon and the seconds with one decimal: 65300 ms gives "1:5.3".
    QString durationText() const;

    // Every field by its name, errorCode as its number, plus "errorName" and "durationText".
    nlohmann::ordered_json toJson() const;
    QVariantMap toVariantMap() const;
};

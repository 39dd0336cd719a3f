/*
 * Turns the record of a parsed video into display text, JSON and a QVariantMap. toJson and
 * toVariantMap use the same keys for the same values, except that only the JSON carries errorName,
 * so a new field normally has to be added in both. Both include durationText, which is computed
 * from durationMs at each call.
 */
#include "ParsedVideoMeta.h"

#include <algorithm>
#include <cmath>

// With no default label, compilers can warn when an enumerator is missing here. A value outside
// the listed ones ends at the empty string below.
QString parsingErrorName(ParsingError error) {
    switch (error) {
    case ParsingError::NoError:
        return QStringLiteral("NoError");
    case ParsingError::CameraIdNotFound:
        return QStringLiteral("CameraIdNotFound");
    case ParsingError::TakeNameNotFound:
        return QStringLiteral("TakeNameNotFound");
    case ParsingError::VideoFileOpenFailed:
        return QStringLiteral("VideoFileOpenFailed");
    case ParsingError::VideoFileReadFailed:
        return QStringLiteral("VideoFileReadFailed");
    case ParsingError::VideoTooShort:
        return QStringLiteral("VideoTooShort");
    case ParsingError::ResolutionMismatch:
        return QStringLiteral("ResolutionMismatch");
    case ParsingError::CameraIdInvalid:
        return QStringLiteral("CameraIdInvalid");
    }
    return QString();
}

QString ParsedVideoMeta::durationText() const {
    // Rounded to tenths before splitting, so that 119 960 ms reads 2:0.0 rather than 1:60.0.
    const long long ms = std::max(1, durationMs);
    // For 65 430 ms this gives 654 tenths, which split into 1 minute and 54 tenths and read
    // "1:5.4"; seconds are not padded to two digits. A duration of zero or less counts as 1 ms and
    // reads "0:0.0".
    const long long tenths = std::llround(double(ms) / 100.0);
    const long long minutes = tenths / 600;
    const long long secTenths = tenths % 600;
    return QStringLiteral("%1:%2.%3").arg(minutes).arg(secTenths / 10).arg(secTenths % 10);
}

nlohmann::ordered_json ParsedVideoMeta::toJson() const {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the output.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["filePath"] = filePath.toStdString();
    o["cameraId"] = cameraId.toStdString();
    o["takeName"] = takeName.toStdString();
    o["takeType"] = takeTypeValue(takeType).toStdString();
    o["errorMsg"] = errorMsg.toStdString();
    // The number is the enumerator's value, so reordering ParsingError would change what is
    // written here while errorName stayed the same.
    o["errorCode"] = int(errorCode);
    o["errorName"] = parsingErrorName(errorCode).toStdString();
    o["camWidth"] = camWidth;
    o["camHeight"] = camHeight;
    o["fps"] = fps;
    o["codecFourcc"] = codecFourcc.toStdString();
    o["numFrames"] = numFrames;
    o["durationMs"] = durationMs;
    o["durationText"] = durationText().toStdString();
    return o;
}

QVariantMap ParsedVideoMeta::toVariantMap() const {
    // QVariantMap sorts by key, so the order of the entries here has no effect.
    return {{"filePath", filePath},
            {"cameraId", cameraId},
            {"takeName", takeName},
            {"takeType", takeTypeValue(takeType)},
            {"errorMsg", errorMsg},
            {"errorCode", int(errorCode)},
            {"camWidth", camWidth},
            {"camHeight", camHeight},
            {"fps", fps},
            {"codecFourcc", codecFourcc},
            {"numFrames", numFrames},
            {"durationMs", durationMs},
            {"durationText", durationText()}};
}

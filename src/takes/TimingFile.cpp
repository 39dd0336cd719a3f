/*
 * Reads a pickled dict into TimingData and checks the types on the way. Both keys are optional,
 * and a missing one leaves its field as TimingData sets it; a value of the wrong type rejects the
 * whole file with a TimingFileError.
 */
#include "TimingFile.h"

#include "Pickle.h"

#include <cmath>
#include <optional>
#include <string>

using vorn::formats::PyValue;

namespace {

// Whole milliseconds from an int, a NumPy integer scalar or a real (cut towards zero).
std::optional<qint64> wholeMs(const PyValue& v) {
    if (v.isBool() || (v.isScalar() && v.asScalar().dtype.kind == 'b'))
        return std::nullopt; // a flag is no duration
    if (auto i = v.toInt64())
        return *i;
    // 12.9 gives 12 and -12.9 gives -12. The limit keeps the value well inside qint64 and below
    // 2^53, up to which a double holds every whole number exactly; NaN and infinity have no whole
    // value.
    if (auto d = v.toDouble(); d && std::isfinite(*d) && std::abs(*d) < 9.0e15)
        return qint64(std::trunc(*d));
    return std::nullopt;
}

} // namespace

TimingData readTimingFile(const QString& path) {
    const std::string p = path.toStdString();
    PyValue root;
    // Errors of the pickle reader are passed on as TimingFileError, the type that the checks below
    // throw too.
    try {
        root = vorn::formats::readPickleFile(p, vorn::formats::FileKind::TimingPickle);
    } catch (const std::exception& e) {
        throw TimingFileError(e.what()); // names the file
    }
    if (!root.isDict())
        throw TimingFileError(p + ": expected a dict, not " + root.typeName());

    TimingData t;
    if (const PyValue* crop = root.get("crop_duration_ms")) {
        const auto ms = wholeMs(*crop);
        if (!ms)
            throw TimingFileError(p + ": crop_duration_ms must be a number, not " + crop->typeName());
        t.cropDurationMs = *ms;
    }
    if (const PyValue* delays = root.get("cams_delays_ms")) {
        if (!delays->isDict())
            throw TimingFileError(p + ": cams_delays_ms must be a dict, not " + delays->typeName());
        // One bad key or delay ends the reading, so no partly filled result is returned.
        for (const auto& [key, value] : delays->asDict()) {
            if (!key.isStr())
                throw TimingFileError(p + ": cams_delays_ms has a key of type " + key.typeName());
            const auto ms = wholeMs(value);
            if (!ms)
                throw TimingFileError(p + ": the delay of " + key.asStr() + " must be a number, not " +
                                      value.typeName());
            t.camDelaysMs.insert(QString::fromStdString(key.asStr()), *ms);
        }
    }
    return t;
}

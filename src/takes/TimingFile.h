#pragma once
// The two entries the application needs from the engine's synchronisation file
// "videos_processed/timing.pkl": the length of the synchronised part of the videos and each camera's
// delay, both in whole milliseconds.

#include "OrderedMap.h"

#include <QString>
#include <QtGlobal>

#include <stdexcept>

struct TimingData {
    qint64 cropDurationMs = 0;                     // "crop_duration_ms"; 0 when absent
    vorn::OrderedMap<QString, qint64> camDelaysMs; // "cams_delays_ms"; empty when absent
};

class TimingFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file; integers and NumPy integer scalars are both accepted, and so are reals (cut to
// whole milliseconds). Throws TimingFileError naming the file for anything else.
TimingData readTimingFile(const QString& path);

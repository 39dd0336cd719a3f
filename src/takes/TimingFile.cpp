#include "TimingFile.h"

// TEMPORARY until the pickle codec of src/formats lands.
TimingData readTimingFile(const QString& path) {
    throw TimingFileError(path.toStdString() + ": the pickle reader is not available yet");
}

// The engine's pickled form of a camera calibration.
#include "CamCalibFiles.h"

std::optional<CamCalibData> readCalibPkl(const QString& path, QString* error) {
    if (error)
        *error = QStringLiteral("engine calibration files cannot be read yet");
    return std::nullopt;
}

void writeCalibPkl(const QString& path, const CamCalibData&) {
    throw CalibFormatError("engine calibration files cannot be written yet: " + path.toStdString());
}

#pragma once
// The file forms of one camera calibration, chosen by extension: ".yaml" (OpenCV FileStorage) and
// ".pkl" (the engine's pickled map). Reading never throws: any failure gives no record, with the reason
// in `error` for callers that log it. Writing throws CalibFormatError (or a file error) and leaves any
// previous file untouched.

#include "CamCalibData.h"

#include <QString>

#include <optional>

// The calibration in a file whose extension is ".yaml" or ".pkl" (letter case ignored); nothing for
// other extensions and for any failure.
std::optional<CamCalibData> readCalibFile(const QString& path, QString* error = nullptr);
// True for the extensions readCalibFile knows.
bool isCalibFileName(const QString& path);

std::optional<CamCalibData> readCalibYaml(const QString& path, QString* error = nullptr);
// Nodes "K", "P" (K.Rt), "RT", "DistCoeffs" (as a column; left out when empty), "ImgSizeWH" (2x1, 64-bit)
// and "ConvexCaptureVolume" when present.
void writeCalibYaml(const QString& path, const CamCalibData& calib);

std::optional<CamCalibData> readCalibPkl(const QString& path, QString* error = nullptr);
// The map form with "K" and "Rt" as NumPy arrays, plus "R", "t" and, with a capture volume,
// "ConvexCaptureVolume" as arrays.
void writeCalibPkl(const QString& path, const CamCalibData& calib);

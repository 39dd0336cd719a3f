#pragma once
// The predefined camera models delivered with the application ("camera_models.yaml"): a mapping from
// camera type to the members name, displayName, K, resolution, isLocal and isCloud.

#include "CameraModel.h"

#include <QString>

#include <stdexcept>
#include <vector>

class CameraCatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The models in file order. A missing or unparsable file, or one whose top level is not a mapping,
// throws CameraCatalogueError; a single malformed entry is left out with a logged error.
std::vector<CameraModel> readPredefinedCameraModels(const QString& path);

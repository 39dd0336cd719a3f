#pragma once
// What a project's camera model and number of cameras say about a video file or a take's results:
// the resolution check, the file-name and metadata checks of an import, and whether a finished action
// run left tracking data. A copy of the project's values, safe to use on any thread.

#include "ParsedVideoMeta.h"

#include <QString>

#include <memory>

class CameraModel;
class McTake;

class ProjectVideoChecks {
public:
    ProjectVideoChecks(const QString& projectId, const QString& cameraType, int cameraNumber);

    // The camera model from the catalogue, or null (also when the catalogue cannot be read).
    std::shared_ptr<const CameraModel> cameraModel() const;
    bool isValidResolution(int w, int h) const;
    ParsedVideoMeta parse(const QString& videoPath) const;
    // The same checks for any camera model and number of cameras (-1 or 0: no camera-number rule).
    static ParsedVideoMeta parseFor(const QString& videoPath, const QString& cameraType, int cameraNumber);
    // True when the take's local action run has a run id and its run folder holds valid tracking data;
    // the folder is looked at, never made.
    bool hasValidTrackingData(const McTake* take) const;

private:
    QString m_projectId;
    QString m_cameraType;
    int m_cameraNumber;
};

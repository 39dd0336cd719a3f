#pragma once
// Small builders shared by the project tests: a project on disk, calibration records and sets.

#include "CamCalibData.h"
#include "CamCalibFiles.h"
#include "Dates.h"
#include "McCalib.h"
#include "McCalibSet.h"
#include "McProject.h"
#include "McProjectData.h"
#include "Paths.h"

#include <QStringList>

#include <memory>

namespace vorn::test {

inline McProjectData projectData(const QString& id, int cameras = 2, const QString& cameraType = "Generic",
                                 const QString& runMode = "Local") {
    McProjectData d;
    d.projectId = d.projectName = id;
    d.cameraType = cameraType;
    d.cameraNumber = cameras;
    d.runMode = runMode;
    d.creationTime = d.lastUsedTime = vorn::getCurrentDate();
    return d;
}

// Writes the project file, then opens the project (not initialised).
inline std::unique_ptr<McProject> makeProject(const QString& id, int cameras = 2,
                                              const QString& cameraType = "Generic") {
    const McProjectData d = projectData(id, cameras, cameraType);
    const QString dir = vorn::getProjectDir(id);
    saveMeta(d, dir);
    return std::make_unique<McProject>(d, dir);
}

// Opens the project again from its file, as the next start does.
inline std::unique_ptr<McProject> reopen(const QString& id) {
    const QString dir = vorn::getProjectDir(id);
    const auto d = loadMeta(dir);
    return d ? std::make_unique<McProject>(*d, dir) : nullptr;
}

inline CamCalibData calibData(const QString& cam, bool withRt) {
    CamCalibData c;
    c.cameraId = cam;
    c.imgWidth = 64;
    c.imgHeight = 48;
    c.K = CalibArray::identity3(CalibArray::Type::Float64);
    c.K.values = {100, 0, 32, 0, 100, 24, 0, 0, 1};
    c.hasK = true;
    if (withRt) {
        c.Rt = CalibArray::zeros(3, 4, CalibArray::Type::Float64);
        c.Rt.values = {1, 0, 0, 0.5, 0, 1, 0, 1, 0, 0, 1, 3};
        c.hasRt = true;
    }
    return c;
}

// A set without folder or ids holding the cameras.
inline McCalibSet* calibSet(const QStringList& cams, bool withRt, QObject* parent = nullptr) {
    auto* set = new McCalibSet(parent);
    for (const QString& cam : cams)
        set->setCalibration(cam, new McCalib(calibData(cam, withRt)));
    return set;
}

} // namespace vorn::test

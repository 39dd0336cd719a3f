#pragma once
// One calibration of all cameras of a project: a McCalib per camera id (owned), the ids that tie it to
// the run that produced it and to the cloud, and the folder it is stored in:
//   <folder>/calib/<cameraId>.pkl        one engine calibration file per camera
//   <folder>/calib_quality/              the calibration run's quality material
//   <folder>/.meta/calib_meta.json       {"cloudVolumeId", "sourceTakeId", "calibrationId",
//   "sourceTakeRunId"}

#include "McCalib.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <optional>

class McCalibSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cloudVolumeId READ getCloudVolumeId WRITE setCloudVolumeId)
    Q_PROPERTY(QString calibQualityDirUri READ calibQualityDirUri)
public:
    static constexpr const char* CalibDirName = "calib";
    static constexpr const char* CalibQualityDirName = "calib_quality";
    static constexpr const char* MetaDirName = ".meta";
    static constexpr const char* MetaFileName = "calib_meta.json";

    explicit McCalibSet(QObject* parent = nullptr);

    // Camera ids in map order (ascending text order).
    Q_INVOKABLE QStringList getCameraIDs() const;
    Q_INVOKABLE McCalib* getCalibration(const QString& cameraID) const;
    // The floor polygon of the capture area: the convex hull of the first capture volume found in map
    // order, as {"x", "y"} maps; empty without one or on failure.
    Q_INVOKABLE QVariantList getPolyCaptureArea() const;

    QString calibQualityDirUri() const;

    QString getCalibrationId() const { return m_calibrationId; }
    void setCalibrationId(const QString& id);
    QString getSourceTakeId() const { return m_sourceTakeId; }
    void setSourceTakeId(const QString& id);
    QString getSourceTakeRunId() const { return m_sourceTakeRunId; }
    void setSourceTakeRunId(const QString& id);
    QString getCloudVolumeId() const { return m_cloudVolumeId; }
    void setCloudVolumeId(const QString& id);

    const std::map<QString, McCalib*>& getCameraCalibs() const { return m_calibs; }
    // Takes the calibration (the set becomes its parent); one already held for that id is deleted.
    void setCalibration(const QString& cameraId, McCalib* calib);

    std::optional<QString> getFolder() const { return m_folder; }
    void setFolder(std::optional<QString> folder) { m_folder = std::move(folder); }

    // <folder>/.meta/calib_meta.json; the hidden ".meta" folder is created when missing.
    static QString getMetaFilePath(const QString& folder);

    // Writes calib/<cameraId>.pkl for every camera and the meta file; nothing without a folder. Throws on
    // a write failure (files already written stay; each file is whole).
    void save() const;
    // The set stored in a folder; null (with a logged line) when it holds no readable calibration.
    static McCalibSet* loadDir(const QString& folder, QObject* parent = nullptr);

    // One file per camera, <cameraId>.yaml or <cameraId>.pkl; existing files are left alone.
    void exportYaml(const QString& dir) const;
    void exportPkl(const QString& dir) const;

private:
    void exportTo(const QString& dir, bool yaml) const;

    std::map<QString, McCalib*> m_calibs;
    QString m_calibrationId;
    QString m_sourceTakeId;
    QString m_sourceTakeRunId;
    QString m_cloudVolumeId;
    std::optional<QString> m_folder;
};

// A McCalib around the calibration in a file (by extension); null when it cannot be read.
McCalib* importCalibrationFile(const QString& path, QObject* parent = nullptr);
// Every calibration file of a folder (given as a "file:" URL or a path), keyed by file base name, in a
// set without folder or ids; null when the folder holds none that can be read.
McCalibSet* importCalibrationFromUri(const QString& folderUrl, QObject* parent = nullptr);

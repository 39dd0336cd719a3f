/*
 * Keeps the calibrations of a set's cameras in memory and reads and writes them as files. loadDir
 * and importCalibrationFromUri each build a set file by file through setCalibration, skip
 * unreadable files with a warning, and give null when no camera is left. loadDir also reads the
 * ids and remembers the folder, which save and calibQualityDirUri depend on; an imported set has
 * no folder, so save does nothing until setFolder is called. The export methods write to a
 * directory of the caller's choice and need no folder.
 */
#include "McCalibSet.h"

#include "CamCalibFiles.h"
#include "FileUrls.h"
#include "JsonFile.h"
#include "Log.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <opencv2/imgproc.hpp>

McCalibSet::McCalibSet(QObject* parent)
    : QObject(parent) {}

QStringList McCalibSet::getCameraIDs() const {
    QStringList ids;
    for (const auto& [id, c] : m_calibs)
        ids << id;
    return ids;
}

McCalib* McCalibSet::getCalibration(const QString& cameraID) const {
    auto it = m_calibs.find(cameraID);
    return it == m_calibs.end() ? nullptr : it->second;
}

// Callers hand over a heap object, not null, and must drop any pointer to the calibration it
// replaces, which is deleted here at once.
void McCalibSet::setCalibration(const QString& cameraId, McCalib* calib) {
    auto it = m_calibs.find(cameraId);
    // The second test keeps a calibration that is set again under its own id from being deleted
    // and then stored.
    if (it != m_calibs.end() && it->second != calib)
        delete it->second;
    calib->setParent(this);
    m_calibs[cameraId] = calib;
}

QVariantList McCalibSet::getPolyCaptureArea() const {
    try {
        for (const auto& [id, calib] : m_calibs) {
            // A camera without a volume is passed over; the first one that has a volume decides
            // the result, and the remaining cameras are not looked at.
            const auto& volume = calib->getCaptureVolume();
            if (!volume)
                continue;
            // Columns 0 and 1 are read as x and y below, so both must exist, and at least one row
            // is needed for a hull. A volume that fails this ends the search with an empty list
            // instead of moving on to the next camera.
            if (volume->cols() < 2 || volume->rows() < 1)
                throw std::runtime_error("the capture volume of " + id.toStdString() +
                                         " has fewer than two columns");
            std::vector<cv::Point2f> points;
            for (std::int64_t r = 0; r < volume->rows(); ++r)
                points.emplace_back(float(volume->at(r, 0)), float(volume->at(r, 1)));
            // Interior points drop out: rows (0,0), (2,0), (2,2), (0,2) and (1,1) give a polygon
            // of the four outer corners.
            std::vector<cv::Point2f> hull;
            cv::convexHull(points, hull);
            QVariantList out;
            for (const cv::Point2f& p : hull)
                out << QVariantMap{{"x", double(p.x)}, {"y", double(p.y)}};
            return out;
        }
    } catch (const std::exception& e) {
        vorn::log::error("Error in getPolyCaptureArea: {}", e.what());
    }
    return {};
}

QString McCalibSet::calibQualityDirUri() const {
    if (!m_folder)
        return QString();
    return QUrl::fromLocalFile(QDir(*m_folder).filePath(QString::fromLatin1(CalibQualityDirName))).toString();
}

// This and the three setters below change memory only; the ids reach the disk with the next
// save().
void McCalibSet::setCalibrationId(const QString& id) {
    if (id != m_calibrationId)
        m_calibrationId = id;
}
void McCalibSet::setSourceTakeId(const QString& id) {
    if (id != m_sourceTakeId)
        m_sourceTakeId = id;
}
void McCalibSet::setSourceTakeRunId(const QString& id) {
    if (id != m_sourceTakeRunId)
        m_sourceTakeRunId = id;
}
void McCalibSet::setCloudVolumeId(const QString& id) {
    if (id != m_cloudVolumeId)
        m_cloudVolumeId = id;
}

QString McCalibSet::getMetaFilePath(const QString& folder) {
    const QString metaDir = QDir(folder).filePath(QString::fromLatin1(MetaDirName));
    // Taken before ensureDir, since afterwards the directory would seem to have been there all
    // along; only one created here goes through ensureHiddenDir.
    const bool existed = QFileInfo(metaDir).isDir();
    vorn::ensureDir(metaDir);
    if (!existed)
        vorn::ensureHiddenDir(metaDir);
    return QDir(metaDir).filePath(QString::fromLatin1(MetaFileName));
}

void McCalibSet::save() const {
    if (!m_folder)
        return;
    const QString calibDir = vorn::ensureDir(QDir(*m_folder).filePath(QString::fromLatin1(CalibDirName)));
    // The calibrations go first, so when one of them fails to write, the exception leaves before
    // the meta file is touched.
    for (const auto& [id, calib] : m_calibs)
        calib->writePkl(QDir(calibDir).filePath(id + QStringLiteral(".pkl")));
    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    meta["cloudVolumeId"] = m_cloudVolumeId.toStdString();
    meta["sourceTakeId"] = m_sourceTakeId.toStdString();
    meta["calibrationId"] = m_calibrationId.toStdString();
    meta["sourceTakeRunId"] = m_sourceTakeRunId.toStdString();
    vorn::formats::writeJsonFile(QFile::encodeName(getMetaFilePath(*m_folder)).toStdString(), meta);
}

McCalibSet* McCalibSet::loadDir(const QString& folder, QObject* parent) {
    const QString calibRootDir = QDir(folder).filePath(QString::fromLatin1(CalibDirName));
    QFileInfoList files;
    for (const QFileInfo& f :
         QDir(calibRootDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (f.suffix().toLower() == QLatin1String("pkl"))
            files << f;
    if (files.isEmpty()) {
        vorn::log::error("No calibration files found in {}", calibRootDir);
        return nullptr;
    }
    auto* set = new McCalibSet(parent);
    for (const QFileInfo& f : files) {
        QString why;
        std::optional<CamCalibData> data = readCalibPkl(f.absoluteFilePath(), &why);
        if (!data) {
            vorn::log::warning("Skipping calibration file {}: {}", f.absoluteFilePath(), why);
            continue;
        }
        // completeBaseName cuts only the last suffix, so an id with dots survives save and load:
        // "a.b" is stored as a.b.pkl and read back as "a.b".
        set->setCalibration(f.completeBaseName(), new McCalib(std::move(*data)));
    }
    if (set->m_calibs.empty()) {
        // A set without cameras would pass every "all cameras calibrated" test: there is no calibration.
        vorn::log::error("No readable calibration files found in {}", calibRootDir);
        delete set;
        return nullptr;
    }
    // getMetaFilePath also creates the .meta directory, so loading a set without one adds it to
    // the folder.
    const QString metaPath = getMetaFilePath(folder);
    if (QFileInfo::exists(metaPath)) {
        // A damaged meta file costs the ids, not the calibration.
        try {
            const nlohmann::ordered_json meta = vorn::formats::readJsonFile(
                QFile::encodeName(metaPath).toStdString(), vorn::formats::FileKind::CalibMeta);
            if (!meta.is_object())
                throw std::runtime_error("not a JSON object");
            // Gives an empty text for a missing or non-string id, so one bad member does not cost
            // the other three.
            auto text = [&](const char* key) {
                auto it = meta.find(key);
                return it != meta.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                           : QString();
            };
            set->m_cloudVolumeId = text("cloudVolumeId");
            set->m_sourceTakeId = text("sourceTakeId");
            set->m_calibrationId = text("calibrationId");
            set->m_sourceTakeRunId = text("sourceTakeRunId");
        } catch (const std::exception& e) {
            vorn::log::warning("Failed to read calibration meta file {}: {}", metaPath, e.what());
        }
    }
    set->m_folder = folder;
    return set;
}

// An existing file is judged by its full name with the extension: 1.pkl does not block 1.yaml. A
// repeated export into the same directory thus adds the missing cameras and leaves earlier files
// as they were, even if the calibration has changed since.
void McCalibSet::exportTo(const QString& dir, bool yaml) const {
    vorn::ensureDir(dir);
    for (const auto& [id, calib] : m_calibs) {
        const QString outFile =
            QDir(dir).filePath(id + (yaml ? QStringLiteral(".yaml") : QStringLiteral(".pkl")));
        if (QFileInfo::exists(outFile)) {
            vorn::log::warning(
                "Calibration file {} already exists. Skipping export. ==> ONLY FOR DEVELOPMENT", outFile);
            continue;
        }
        if (yaml)
            calib->writeYaml(outFile);
        else
            calib->writePkl(outFile);
    }
}

void McCalibSet::exportYaml(const QString& dir) const {
    exportTo(dir, true);
}
void McCalibSet::exportPkl(const QString& dir) const {
    exportTo(dir, false);
}

McCalib* importCalibrationFile(const QString& path, QObject* parent) {
    std::optional<CamCalibData> data = readCalibFile(path);
    return data ? new McCalib(std::move(*data), parent) : nullptr;
}

McCalibSet* importCalibrationFromUri(const QString& folderUrl, QObject* parent) {
    const QString dir = vorn::file_url_to_local_path(folderUrl);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        vorn::log::error("Cannot import a calibration from {}: not a folder", folderUrl);
        return nullptr;
    }
    auto* set = new McCalibSet(parent);
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString calibPath = f.absoluteFilePath();
        if (!isCalibFileName(calibPath)) {
            vorn::log::warning("Skipping {}: not a calibration file", calibPath);
            continue;
        }
        QString why;
        std::optional<CamCalibData> data = readCalibFile(calibPath, &why);
        if (!data) {
            vorn::log::warning("Skipping calibration file {}: {}", calibPath, why);
            continue;
        }
        const QString camId = f.completeBaseName();
        // Two accepted files with the same base name share one camera id; the later one in name
        // order replaces the earlier.
        set->setCalibration(camId, new McCalib(std::move(*data)));
        vorn::log::info("Imported calibration for camera {} from {}", camId, calibPath);
    }
    if (set->getCameraCalibs().empty()) {
        vorn::log::error("No readable calibration files found in {}", dir);
        delete set;
        return nullptr;
    }
    return set;
}

/*
 * Keeps an ordered list of key and model pairs, filled by the constructor and extended by folder
 * imports. The predefined file is read first and the user's .h5 files after it, both through
 * put(), so a later model with an equal key replaces the earlier one. Readers take copies of the
 * shared pointers under a shared lock, so a model in use outlives its replacement. An import reads
 * the calibrations, checks that the name is free, writes the file, and only then adds the model
 * and signals the change.
 */
#include "CameraModels.h"

#include "CamCalibFiles.h"
#include "CameraModelCatalogue.h"
#include "FileUrls.h"
#include "Log.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <map>
#include <mutex>

CameraModels* CameraModels::Instance() {
    // The application object is the parent and deletes the instance, so it must exist before the
    // first call and the pointer must not be used after it is gone. If the constructor throws, the
    // static stays unset and the next call tries again.
    static CameraModels* instance = new CameraModels(
        vorn::getPredefinedCameraModelPath(), vorn::getUserCamsModelsDir(), QCoreApplication::instance());
    return instance;
}

CameraModels::CameraModels(const QString& predefinedPath, const QString& userModelsDir, QObject* parent)
    : QObject(parent)
    , m_userDir(userModelsDir)
    , m_list(new CameraModelList(this)) {
    for (CameraModel& m : readPredefinedCameraModels(predefinedPath)) {
        // The key is copied out first: put() takes it by reference, and the model it came from is
        // already moved away when put() runs.
        const QString key = m.cameraType;
        put(key, std::make_shared<const CameraModel>(std::move(m)));
    }
    // A failure is only logged: the listing below then finds no files and the predefined models
    // still serve.
    if (!QDir().mkpath(m_userDir))
        vorn::log::error("Cannot create the camera models folder {}", m_userDir);
    // Sorting by name fixes the load order, so of two files that hold the same model name the
    // later file's model stays.
    const QFileInfoList files = QDir(m_userDir).entryInfoList({QStringLiteral("*.h5")},
                                                              QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : files) {
        try {
            CameraModel m = readCameraModelFile(f.absoluteFilePath());
            // User models are keyed by the name stored in the file, not by the file name.
            const QString key = m.name;
            put(key, std::make_shared<const CameraModel>(std::move(m)));
        } catch (const std::exception& e) {
            // One bad file costs only its own model; the loop goes on with the next.
            vorn::log::error("Failed to load camera model {}: {}", f.absoluteFilePath(), e.what());
            m_unreadable << QVariantMap{{"fileName", f.fileName()}, {"reason", QString::fromUtf8(e.what())}};
        }
    }
    // The list works from what it is handed here, so setModels() has to follow put() whenever the
    // catalogue changes.
    m_list->setModels(models());
}

void CameraModels::put(const QString& key, ModelPtr model) {
    // Exclusive, because replacing a pointer or growing the vector would disturb a reader in
    // get_cam(), models() or catalogue().
    std::unique_lock lock(m_mutex);
    for (auto& [k, m] : m_catalogue) {
        if (k == key) {
            m = std::move(model);
            return;
        }
    }
    m_catalogue.emplace_back(key, std::move(model));
}

std::vector<CameraModels::ModelPtr> CameraModels::models() const {
    // Held only while pointers are copied; modelMaps() and setModels() then work on the copy
    // without the lock.
    std::shared_lock lock(m_mutex);
    std::vector<ModelPtr> out;
    for (const auto& [k, m] : m_catalogue)
        out.push_back(m);
    return out;
}

std::vector<std::pair<QString, CameraModels::ModelPtr>> CameraModels::catalogue() const {
    std::shared_lock lock(m_mutex);
    return m_catalogue;
}

bool CameraModels::is_valid(const QString& key) const {
    // No lock here, since get_cam() takes it and one thread may not lock a std::shared_mutex
    // twice.
    return get_cam(key) != nullptr;
}

CameraModels::ModelPtr CameraModels::get_cam(const QString& key) const {
    std::shared_lock lock(m_mutex);
    for (const auto& [k, m] : m_catalogue)
        if (k == key)
            return m;
    return nullptr;
}

QVariantList CameraModels::modelMaps(bool local) const {
    QVariantList out;
    for (const ModelPtr& m : models()) {
        // The two flags are independent: a model with both set appears in both lists, one with
        // neither in no list.
        if (local ? !m->isLocal : !m->isCloud)
            continue;
        out << QVariantMap{
            {"cameraType", m->cameraType},
            {"name", m->name},
            {"width", m->width},
            {"height", m->height},
            {"displayName", m->displayName},
            {"displayNameRes", QStringLiteral("%1 [%2]").arg(m->displayName, m->resolutionText())}};
    }
    return out;
}

QVariantList CameraModels::localCameraModels() const {
    return modelMaps(true);
}
QVariantList CameraModels::cloudCameraModels() const {
    return modelMaps(false);
}

bool CameraModels::is_gopro(const QString& cameraType) {
    // Matches anywhere in the text and in any case, so "My GoPro 9" counts.
    return cameraType.contains(QLatin1String("gopro"), Qt::CaseInsensitive);
}
bool CameraModels::is_iphone(const QString& cameraType) {
    return cameraType.contains(QLatin1String("iphone"), Qt::CaseInsensitive);
}
bool CameraModels::is_timecode_synced(const QString& cameraType) {
    return cameraType.contains(QLatin1String("sony"), Qt::CaseInsensitive) ||
           cameraType.contains(QLatin1String("blackmagic"), Qt::CaseInsensitive);
}

bool CameraModels::refuseImport(const QString& folderUrl, const QString& message) {
    emit cameraModelImportFailed(folderUrl, message);
    return false;
}

bool CameraModels::importNewCameraModelFromFolder(const QString& folderUrl) {
    try {
        const QString path = vorn::file_url_to_local_path(folderUrl);
        const QFileInfo dirInfo(path);
        // With an empty path the message shows the URL instead, so the user still sees what was
        // refused.
        if (path.isEmpty() || !dirInfo.isDir()) {
            vorn::log::warning("Cannot import a camera model from {}: not a folder", folderUrl);
            return refuseImport(folderUrl,
                                QStringLiteral("%1 is not a folder.").arg(path.isEmpty() ? folderUrl : path));
        }
        // The model is named by the folder; the canonical path has no "." or ".." left to name it.
        const QString name = QFileInfo(dirInfo.canonicalFilePath()).fileName();
        // The root folder "/" is such a case: it is a folder, but its file name is empty.
        if (name.isEmpty())
            throw CalibFormatError("the folder has no name to give the model");

        std::map<QString, CamCalibData> calibs;
        const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& f : files) {
            if (f.suffix().isEmpty())
                continue;
            std::optional<CamCalibData> calib = readCalibFile(f.absoluteFilePath());
            if (!calib)
                continue;
            // Only the last suffix is dropped: "cam1.left.json" gives the id "cam1.left".
            if (calib->cameraId.isEmpty())
                calib->cameraId = f.completeBaseName();
            const QString id = calib->cameraId;
            // When two files give the same id, the one later in name order replaces the earlier.
            calibs[id] = std::move(*calib);
        }

        CameraModel model;
        model.cameraType = name;
        model.name = name;
        model.displayName = name;
        model.isLocal = true;
        model.isCloud = false;
        model.cameraCalibs = std::move(calibs);

        // A name is taken by a model of that key or name, and by any file of that name already in the
        // folder (an unreadable one included: it is the user's and is never overwritten).
        const QString file = QDir(m_userDir).filePath(name + QStringLiteral(".h5"));
        bool taken = QFileInfo::exists(file);
        for (const auto& [k, m] : catalogue())
            taken = taken || k == name || m->name == name;
        if (taken) {
            vorn::log::warning("A camera model named {} exists already; {} was not imported", name,
                               folderUrl);
            return refuseImport(folderUrl,
                                QStringLiteral("A camera model named %1 exists already.").arg(name));
        }
        // The file comes before the catalogue: if writing throws, no model has been added and no
        // change is signalled.
        writeCameraModelFile(file, model);
        put(name, std::make_shared<const CameraModel>(std::move(model)));
        // Refreshed before the signal, so that whoever reacts to it finds the new model in the
        // list too.
        m_list->setModels(models());
        emit cameraModelsChanged();
        vorn::log::info("Imported camera model {} from {}", name, path);
        return true;
    } catch (const std::exception& e) {
        // Also receives what the readers and the writer throw, so those failures end as a message
        // and false.
        vorn::log::error("Failed to import camera model from {}: {}", folderUrl, e.what());
        return refuseImport(
            folderUrl,
            QStringLiteral("The camera model could not be imported: %1").arg(QString::fromUtf8(e.what())));
    }
}

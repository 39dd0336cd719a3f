#pragma once
// The catalogue of camera models (`mcCameraModels`): the predefined models delivered in
// "camera_models.yaml", then the user's models, one HDF5 file each in the camera-models folder. A user
// model whose name equals a predefined key takes that model's place.
//
// Built in the GUI thread; lookups (is_valid, get_cam) may come from any thread.

#include "CameraModel.h"
#include "CameraModelList.h"

#include <QObject>
#include <QVariantList>

#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

class CameraModels : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* cameraModelList READ cameraModelList CONSTANT)
    // Notified when an import adds a model, so that bound lists do not go stale.
    Q_PROPERTY(QVariantList localCameraModels READ localCameraModels NOTIFY cameraModelsChanged)
    Q_PROPERTY(QVariantList cloudCameraModels READ cloudCameraModels NOTIFY cameraModelsChanged)
    // The user's model files that did not load at start-up: {"fileName", "reason"} each, by file name.
    Q_PROPERTY(QVariantList unreadableCameraModels READ unreadableCameraModels CONSTANT)
public:
    using ModelPtr = std::shared_ptr<const CameraModel>;

    // Created on first use with the program's catalogue and the user's camera-models folder. Throws
    // CameraCatalogueError when the delivered catalogue cannot be read.
    static CameraModels* Instance();

    // Loads the catalogue from these places (the user folder is created when missing). Throws
    // CameraCatalogueError when the predefined file cannot be read; unreadable user files are skipped.
    CameraModels(const QString& predefinedPath, const QString& userModelsDir, QObject* parent = nullptr);

    QObject* cameraModelList() const { return m_list; }
    CameraModelList* list() const { return m_list; }
    // {"cameraType", "name", "width", "height", "displayName", "displayNameRes"} per model.
    QVariantList localCameraModels() const;
    QVariantList cloudCameraModels() const;
    QVariantList unreadableCameraModels() const { return m_unreadable; }

    // Reads the calibrations of a folder into a new per-camera user model named by the folder, stores
    // it as <name>.h5 and adds it; false (with a logged error) when that fails or the name is taken.
    // Every false answer is told with cameraModelImportFailed first, in words for the user.
    Q_INVOKABLE bool importNewCameraModelFromFolder(const QString& folderUrl);

    static bool is_gopro(const QString& cameraType);
    static bool is_iphone(const QString& cameraType);
    static bool is_timecode_synced(const QString& cameraType);

    bool is_valid(const QString& key) const;
    ModelPtr get_cam(const QString& key) const;
    // The catalogue in its order.
    std::vector<std::pair<QString, ModelPtr>> catalogue() const;
    QString userModelsDir() const { return m_userDir; }

signals:
    void cameraModelsChanged();
    void cameraModelImportFailed(const QString& folderUrl, const QString& message);

private:
    QVariantList modelMaps(bool local) const;
    std::vector<ModelPtr> models() const;
    // Inserts at the end, or replaces the model of an equal key in its place.
    void put(const QString& key, ModelPtr model);

    bool refuseImport(const QString& folderUrl, const QString& message);

    QString m_userDir;
    QVariantList m_unreadable;
    mutable std::shared_mutex m_mutex;
    std::vector<std::pair<QString, ModelPtr>> m_catalogue;
    CameraModelList* m_list;
};

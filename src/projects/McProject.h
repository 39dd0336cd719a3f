#pragma once
// The live object of the active project: its takes, calibration sets and actor profiles (all children of
// the project), unique ids and names for them, the active calibration, and the motion-capture models and
// rigs the project may use.
//
// Folder: <projectDir>/.meta/meta.json (the project file), takes/, calibs/, actor_profiles/; the videos
// belong to McVideoManager.

#include "ActorProfileStore.h"
#include "CalibrationStore.h"
#include "McCalibSet.h"
#include "McProjectData.h"
#include "McProjectServices.h"
#include "McRig.h"
#include "McZorozModel.h"
#include "OrderedMap.h"
#include "ParsedVideoMeta.h"
#include "ProjectModelLists.h"
#include "ProjectVideoChecks.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CameraModel;
class McActorProfile;
class McTake;
class McTakeVideo;

class McProject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString projectId READ getProjectId CONSTANT)
    Q_PROPERTY(QString projectName READ getProjectName CONSTANT)
    Q_PROPERTY(QString projectDir READ getProjectDir CONSTANT)
    Q_PROPERTY(QString creationTime READ getCreationTime CONSTANT)
    Q_PROPERTY(QString lastUsedTime READ getLastUsedTime)
    Q_PROPERTY(QString cameraType READ getCameraType CONSTANT)
    Q_PROPERTY(QString cameraDisplayName READ getCameraDisplayName CONSTANT)
    Q_PROPERTY(int cameraNumber READ getNumberOfCameras CONSTANT)
    Q_PROPERTY(QString captureAreaSize READ getCaptureAreaSize CONSTANT)
    // No change signal: QML reads it again on the project manager's activeCalibrationChanged.
    Q_PROPERTY(McCalibSet* activeCalibration READ getActiveCalibration)
    Q_PROPERTY(bool isValidActiveCalibration READ isValidActiveCalibration)
    Q_PROPERTY(QString runMode READ getRunMode CONSTANT)
    Q_PROPERTY(bool isCloudMode READ getIsCloudMode CONSTANT)
    Q_PROPERTY(bool isLocalMode READ getIsLocalMode CONSTANT)
    Q_PROPERTY(int numTakes READ getNumTakes NOTIFY numTakesChanged)
    Q_PROPERTY(QVariantList zorozModels READ zorozModelMaps NOTIFY zorozModelsUpdated)
    Q_PROPERTY(QVariantList rigs READ rigMaps NOTIFY rigsUpdated)

public:
    // Folder names inside the project folder.
    static constexpr const char* MetaFileName = "meta.json";
    static constexpr const char* MetaDirName = ".meta";
    static constexpr const char* TakesDirName = "takes";
    static constexpr const char* CalibsDirName = "calibs";
    static constexpr const char* ActorProfilesDirName = "actor_profiles";
    // Cloud models never offered.
    static const QStringList& HiddenCloudModels();

    // As QML creates it: no folder, nothing read or written.
    explicit McProject(QObject* parent = nullptr);
    // Makes the three folders, loads the actor profiles and the calibration sets, then activates the
    // stored active calibration. Throws vorn::FileSystemError when a folder cannot be made.
    McProject(const McProjectData& data, const QString& projectDir, QObject* parent = nullptr);
    // The same with the services the project uses (see McProjectServices for what null stands for).
    McProject(const McProjectData& data, const QString& projectDir, const McProjectServices& services,
              QObject* parent = nullptr);
    ~McProject() override;

    const McProjectData& getData() const { return m_data; }
    QString getProjectId() const { return m_data.projectId; }
    QString getProjectName() const { return m_data.projectName; }
    QString getProjectDir() const { return m_projectDir; }
    QString getCreationTime() const { return m_data.creationTime; }
    QString getLastUsedTime() const { return m_data.lastUsedTime; }
    void setLastUsedTime(const QString& time) { m_data.lastUsedTime = time; }
    QString getCameraType() const { return m_data.cameraType; }
    QString getCameraModelId() const { return m_data.cameraType; }
    QString getCameraDisplayName() const;
    int getNumberOfCameras() const { return m_data.cameraNumber; }
    QString getCaptureAreaSize() const { return m_data.captureAreaSize; }
    QString getRunMode() const { return m_data.runMode; }
    bool getIsCloudMode() const { return m_data.runMode == QLatin1String("Cloud"); }
    bool getIsLocalMode() const { return m_data.runMode == QLatin1String("Local"); }
    McCalibSet* getActiveCalibration() const { return m_calibs->active(); }
    bool isValidActiveCalibration() const { return m_calibs->active() != nullptr; }
    bool isActiveValidCloudCalibration() const;
    int getNumTakes() const { return int(m_takes.size()); }

    // The project's camera model from the catalogue, or null.
    std::shared_ptr<const CameraModel> getCameraModel() const;
    bool isValidVideoResolution(int w, int h) const;
    // The video file checks with the project's camera model and its camera-number rule.
    ParsedVideoMeta parseCameraId(const QString& videoPath) const;
    // The same for a project of that camera model and number of cameras (safe on any thread).
    static ParsedVideoMeta parseCameraIdFor(const QString& videoPath, const QString& cameraType,
                                            int cameraNumber);
    bool checkValidActionTakeTrackingData(const McTake* take) const;
    // One of the project's videos (through the video manager it was given), or null.
    McTakeVideo* getVideo(const QString& videoId) const;

    // Loads the project's videos, then its takes (see the .cpp).
    Q_INVOKABLE void initialize();
    // The takes part of initialize: the takes folder is scanned afresh (videos are not touched).
    void loadTakes();

    // Takes
    Q_INVOKABLE McTake* getTake(const QString& takeId) const;
    QList<McTake*> getTakes() const;
    QStringList getTakeIds() const { return m_takes.keys(); }
    QList<McTake*> getTakesByStatus(const QString& status) const;
    QList<McTake*> getTakesByTypeStatus(const QString& takeType, const QString& status) const;
    // May run on a worker thread: the take's creation and joining happen on the project's thread.
    McTake* createTake(const QString& takeType, const QString& takeName);
    bool removeTake(const QString& takeId);
    Q_INVOKABLE bool renameTake(const QString& takeId, const QString& newName);
    Q_INVOKABLE bool isTakeNameUnique(const QString& takeId, const QString& takeName) const;
    QString ensureUniqueTakeName(const QString& name) const;
    QString genUniqueTakeId() const;

    // Calibrations
    QList<McCalibSet*> getCalibrations() const;
    McCalibSet* getCalibration(const QString& calibId) const;
    bool setActiveCalibration(const QString& calibId);
    QString addCalibrationFromFolder(const QString& calibDir, McCalibSet* calibSet);
    void addNewCalibration(McCalibSet* calibSet);
    QString genUniqueCalibId() const;
    QString saveNewCalibTakeJobResult(McTake* take, const QString& calibOutDir, McCalibSet* calibSet);
    Q_INVOKABLE QString getCalibrationState() const;
    Q_INVOKABLE QStringList getCameraIds() const;

    // Actor profiles
    Q_INVOKABLE QStringList getActorProfileIds() const { return m_actorProfiles->ids(); }
    Q_INVOKABLE McActorProfile* getActorProfile(const QString& actorProfileId) const;
    QList<McActorProfile*> getActorProfiles() const;
    Q_INVOKABLE bool isActorProfileLinked(const QString& actorProfileId) const;
    Q_INVOKABLE bool isActorProfileUsed(const QString& actorProfileId) const;
    bool deleteActorProfile(const QString& actorProfileId);
    bool updateActorProfileName(const QString& actorProfileId, const QString& name);
    QString createActorProfile(const QString& name);
    Q_INVOKABLE QString getActorProfileUniqueName(const QString& name) const;
    Q_INVOKABLE bool isActorProfileValidName(const QString& name) const;
    void saveActionTakeJobResult(McTake* take, const QString& runOutputDir);

    // Models and rigs, computed on the thread pool.
    Q_INVOKABLE bool getIsChangeableZorozModel() const;
    Q_INVOKABLE void retrieveZorozModels(bool ignoreCache = false);
    Q_INVOKABLE void retrieveRigs(bool ignoreCache = false);
    QList<McZorozModel> zorozModels() const { return m_lists->zorozModels(); }
    QList<McRig> rigs() const { return m_lists->rigs(); }
    // The lists a project of this run mode offers (what the tasks compute).
    // A cloud project asks the account (null: no cloud service, models fail and no rigs are listed).
    static QList<McZorozModel> listZorozModels(bool cloudMode, const McCloudAccount* account = nullptr);
    static QList<McRig> listRigs(bool cloudMode, const McCloudAccount* account = nullptr);

    // Writes the project file; false (logged) when it could not be written.
    bool save();

    // Takes in what other processes changed: calibration folders that appeared are loaded, and an active
    // calibration chosen elsewhere becomes the active one here. True when the active calibration changed.
    bool reloadSharedState();

    // For the owner of a project that was replaced: the project deletes itself once none of its pool
    // tasks is out any more (at once when none is). Their callbacks run on the project's own objects,
    // so a task that ends after that calls nothing.
    void releaseWhenIdle();
    int tasksInFlight() const { return m_lists->tasksInFlight(); }

signals:
    void numTakesChanged();
    void zorozModelsUpdated();
    void rigsUpdated();

private:
    QVariantList zorozModelMaps() const;
    QVariantList rigMaps() const;
    QString dirOf(const char* name) const;
    void makeFolders();
    void activateStoredCalibration();
    void connectLists();

    McVideoManager* videoManager() const;

    McProjectData m_data;
    McProjectData m_fileData; // the project file as this process last read or wrote it
    QString m_projectDir;
    McProjectServices m_services;
    vorn::OrderedMap<QString, McTake*> m_takes;
    ProjectVideoChecks m_videoChecks;
    std::unique_ptr<CalibrationStore> m_calibs;
    std::unique_ptr<ActorProfileStore> m_actorProfiles;
    ProjectModelLists* m_lists;
    bool m_released = false;
};

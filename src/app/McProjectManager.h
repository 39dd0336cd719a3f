#pragma once
// The QML front of the active project (`mcProjectManager`): follows McContext, keeps the active take,
// creates, retypes and removes takes, imports videos into the active take on the thread pool, stores
// the results of finished runs, forwards actor profile edits and answers calibration questions.

// Complete types: the Q_PROPERTYs and QPointer below need them wherever this header is compiled.
#include "DiagnosisGenWorker.h"
#include "McCalibSet.h"
#include "McProject.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McZorozEditSession.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class McProjectChangeSink;
class McTakeVideo;
class QTimer;

class McProjectManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(McProject* project READ getProject)
    Q_PROPERTY(McTake* activeTake READ getActiveTake)
    Q_PROPERTY(McCalibSet* activeCalib READ getActiveCalib)
    Q_PROPERTY(QObject* actorProfilesModel READ actorProfilesModel CONSTANT)

public:
    static McProjectManager* Instance();
    // The application uses Instance(); tests may make managers of their own.
    explicit McProjectManager(QObject* parent = nullptr);
    ~McProjectManager() override;

    // The list models attach here (the manager does not own them); null detaches.
    void setViews(McProjectChangeSink* views);
    McProjectChangeSink* views() const;

    void initialize();
    void onCloseActiveProject();
    void onInitActiveProject();

    McProject* getProject() const;
    McTake* getActiveTake() const { return m_activeTake; }
    McCalibSet* getActiveCalib() const;
    QObject* actorProfilesModel() const;

    // Take list
    Q_INVOKABLE McTake* createTake(const QVariantMap& takeParams);
    Q_INVOKABLE void loadTake(const QString& takeId);
    Q_INVOKABLE void closeTake();
    Q_INVOKABLE void changeTakeType(const QString& takeType);
    Q_INVOKABLE bool isTakeValidToRemove(const QString& takeId) const;
    Q_INVOKABLE void removeTake(const QString& takeId);
    Q_INVOKABLE bool hasTake(const QString& takeId) const;
    Q_INVOKABLE McTake* getTake(const QVariant& takeId) const;
    bool isTakeValidForRun(const QString& takeId) const;
    // Recomputes the take's run validity; the take list hears of a change.
    void updateTakeValidForRun(McTake* take);

    // Starts a threaded import into the active take and returns at once.
    Q_INVOKABLE void importTakeVideos(const QStringList& videoSourcePaths);

    // Diagnostics
    // The take's summary as JSON text indented by 4 blanks; "" for an absent take.
    QString getTakeDiagnosticInfo(const QString& takeId) const;
    Q_INVOKABLE QString exportTakeDiagnosticFile(const QString& takeId, const QString& outDirUri) const;
    Q_INVOKABLE void copyTakeInfoToClipboard(const QString& takeId) const;
    Q_INVOKABLE void generateDiagnosticData(const QString& takeId, const QString& outputDirUri,
                                            bool withVideos);

    // Actor profiles
    Q_INVOKABLE QString createActorProfile(const QString& profileName = QString());
    Q_INVOKABLE void updateActorProfileName(const QString& actorProfileId, const QString& newName);
    Q_INVOKABLE bool deleteActorProfile(const QString& actorProfileId);

    // Calibration and drawing
    Q_INVOKABLE QString getCalibStatus(const QString& cameraId) const;
    Q_INVOKABLE int getDrawBBoxTrackCfgId() const { return m_drawBBoxTrackCfgId; }
    Q_INVOKABLE void setDrawBBoxTrackCfgId(int id);
    Q_INVOKABLE int getMaxActorLimit() const;
    Q_INVOKABLE bool isSupportLargeCaptureAreaSize() const;
    Q_INVOKABLE void importCalibration(const QString& calibUriDir);
    Q_INVOKABLE void startEditSession(const QString& takeId);
    McZorozEditSession* editSession() const { return m_editSession; }

    // Who holds the take's lock when another process does ("process 12 on host-a"), else "". The window
    // shows such a take as busy, without its run controls.
    Q_INVOKABLE QString getTakeLockHolder(const QString& takeId) const;
    // One look at what other processes working on the project did: takes they locked or released (a
    // released take's run record is read again) and the project file with its calibrations (a
    // calibration made elsewhere becomes active here). Runs on a timer while a project is open.
    void checkSharedState();

public slots:
    void onActiveProjectChanged();
    void onTakeRunStatusChanged(const QString& takeId, const QString& status, int progress,
                                const QString& msg);
    void onExtrinsicCalibJobCompleted(const QString& calibOutDir, McCalibSet* calibSet);
    void onActionTakeRunCompleted(const QString& takeId, const QString& runOutputDir);
    void onZorozEditSessionStatusChanged(const QString& takeId, const QString& status);

signals:
    void takeVideoAdded(const QString& takeId, const QString& cameraId, McTakeVideo* video);
    void takeVideoAddFailed(const QString& takeId, const QString& videoName, const QString& message);
    void takeVideoAddProgressChanged(const QString& takeId, const QString& status, int progress,
                                     const QString& message);
    void takeLoaded(const QString& takeId);
    void takeClosed(const QString& takeId);
    void takeTypeChanged(const QString& takeId, const QString& takeType);
    void takeCreated(const QString& takeId);
    void takeRemoved(const QString& takeId);
    void actorProfileCreated(const QString& actorProfileId);
    void actorProfileChanged(const QString& actorProfileId);
    void actorProfileDeleted(const QString& actorProfileId);
    void activeTakeResultChanged(const QString& takeId);
    void activeCalibrationChanged(const QString& calibId);
    void takeLockChanged(const QString& takeId, const QString& holder);
    void drawBBoxTrackCfgIdChanged(int id);
    void diagnosisGenProgressUpdated(const QString& status, int progress, const QString& message);
    void diagnosisGenCompleted(bool success, const QString& filePath, const QString& error);

private:
    friend class TakeVideosImportHelper;
    // Refills the take video and camera views models with the active take's videos, by camera id.
    void fillActiveTakeModels();
    void resetTakeModels();

    std::unique_ptr<McProjectChangeSink> m_noViews;
    McProjectChangeSink* m_views;
    QPointer<McTake> m_activeTake;
    int m_drawBBoxTrackCfgId = -1;
    QPointer<DiagnosisGenSignals> m_diagnosis; // the running diagnosis task's signals, or null
    QPointer<McZorozEditSession> m_editSession;
    bool m_initialized = false;
    QTimer* m_sharedStateTimer = nullptr;
    QHash<QString, QString> m_takeLockHolders; // take id -> holder, for takes locked elsewhere
};

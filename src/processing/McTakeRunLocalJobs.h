#pragma once
// The two kinds of local run job. Each takes what its run needs from the take and the project when it
// is made (on the GUI thread), so that the set-up on the pool works on copies only; what the set-up
// finds for the run record goes back to the GUI thread.

#include "EngineSettingsGen.h"
#include "McActionSettingsData.h"
#include "McExtrinsicSettingsData.h"
#include "McTakeRunJob.h"
#include "RunFolderPrep.h"

#include "McTake.h"

#include <QPointer>

#include <functional>
#include <optional>

class BaseRunData;
class CameraModel;
class McProject;

// What both kinds need of the take: its camera videos, where the run goes and how to report back.
class McTakeRunLocalJob : public McTakeRunJob {
    Q_OBJECT
public:
    McTake* getTake() const { return m_take; }

protected:
    McTakeRunLocalJob(McTake* take, McProject* project, QObject* parent);

    void storeStartTime(const QString& isoTime) override;
    void storeEndTime(const QString& isoTime) override;
    // Runs f with the take's run record on the GUI thread, later (nothing when the take has gone).
    void onRunRecord(std::function<void(BaseRunData&)> f);
    // Throws the failure found while the job was made, if any.
    void throwSnapshotError() const;
    void checkDiskSpace() const;

    QPointer<McTake> m_take;
    vorn::processing::RunVideoMap m_videos;
    QString m_projectsDir;
    QString m_cameraType;
    std::optional<QString> m_snapshotError;

private:
    static QString runDirOf(McTake* take, McProject* project);
};

class McTakeRunActionJob : public McTakeRunLocalJob {
    Q_OBJECT
public:
    McTakeRunActionJob(McTake* take, McProject* project, QObject* parent = nullptr);

    // Throws McTakeRunCheckError with the message for the user when the take may not be processed.
    static void checkValidForRun(const McTake* take, const McProject* project);

protected:
    vorn::formats::YamlDocument setUpJob() override;
    int progressBase() const override { return 20; }

private:
    void newRun();
    void reRun();
    void generateSettings(const vorn::processing::OpsCfg& switches);

    bool m_isActionLocalRecord = false;
    bool m_startNewRun = true;
    QString m_calibId;
    std::map<QString, CamCalibData> m_calibs;
    McActionSettingsData m_settings;  // the take's current action settings
    McActionSettingsData m_runStored; // the copy stored in the run record (model and rig)
    vorn::processing::RunActorProfileMap m_profiles;
};

class McTakeRunCalibJob : public McTakeRunLocalJob {
    Q_OBJECT
public:
    McTakeRunCalibJob(McTake* take, McProject* project, QObject* parent = nullptr);

    static void checkValidForRun(const McTake* take, const McProject* project);

protected:
    vorn::formats::YamlDocument setUpJob() override;
    int progressBase() const override { return 10; }

private:
    McExtrinsicSettingsData m_settings;
    std::shared_ptr<const CameraModel> m_cameraModel;
    QString m_captureAreaSize;
};

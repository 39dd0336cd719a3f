#pragma once
// One take: one recording by all cameras of the project. It maps camera ids to video ids (the videos
// belong to McVideoManager), keeps the take's name, type and video summary values, owns its three
// settings objects and its run record, and files the results of finished runs into its folders.
//
// Files: "<take folder>/.meta.json" (the take file), "<take folder>/run" (run record and kept results),
// and a link named after the take in the takes folder that points to the take folder.

#include "McActionSettings.h"
#include "McExtrinsicSettings.h"
#include "McIntrinsicSettings.h"
#include "McTakeRun.h"
#include "OrderedMap.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <stdexcept>

class BaseRunData;
class McBaseSettings;
class McTakeVideo;
class TakeNameLinks;

using CameraVideoMap = vorn::OrderedMap<QString, QString>; // camera id -> video id, in adding order

// A take file that cannot be loaded: not JSON, not an object, a required key missing or of the wrong
// type, or a settings object that cannot be read.
class TakeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class McTake : public QObject {
    Q_OBJECT
    // No property has a change signal: the take list announces changes of its rows.
    Q_PROPERTY(QString projectId READ getProjectId CONSTANT)
    Q_PROPERTY(QString takeId READ getTakeId CONSTANT)
    Q_PROPERTY(McActionSettings* settingsAction READ getSettingsAction CONSTANT)
    Q_PROPERTY(McIntrinsicSettings* settingsIntrinsic READ getSettingsIntrinsic CONSTANT)
    Q_PROPERTY(McExtrinsicSettings* settingsExtrinsic READ getSettingsExtrinsic CONSTANT)
    Q_PROPERTY(int numVideos READ getNumVideos)
    Q_PROPERTY(QString takeName READ getTakeName WRITE writeTakeName NOTIFY takeNameChanged)
    Q_PROPERTY(QString takeType READ getTakeType WRITE setTakeType)
    Q_PROPERTY(int videoDuration READ getVideoDuration)
    Q_PROPERTY(double videoMinFps READ getVideoMinFps)
    Q_PROPERTY(double videoMaxFps READ getVideoMaxFps)
    Q_PROPERTY(bool isValidForRun READ getIsValidForRun WRITE setIsValidForRun)
    Q_PROPERTY(QString runDir READ getRunDir CONSTANT)
    Q_PROPERTY(QString runStatus READ getRunStatus)
    Q_PROPERTY(int runProgress READ getRunProgress)

public:
    // Without a folder (as QML creates it): nothing is read or written.
    explicit McTake(QObject* parent = nullptr);
    // Creates the settings, the run folder and the run record, then loads the take file when there is
    // one. A take file that cannot be loaded leaves the folder untouched (no run folder, no link
    // changes) and the take unusable: loadError() says why. Callers check the file first with
    // checkTakeFile.
    McTake(const QString& takeDir, const QString& projectId, const QString& takeId,
           QObject* parent = nullptr);
    // The same, with the name links of the takes folder already listed (a project opening all its
    // takes lists the folder once); the index is kept up to date with the link changes of this take.
    McTake(const QString& takeDir, const QString& projectId, const QString& takeId, TakeNameLinks* links,
           QObject* parent = nullptr);

    static QString TakeMetaPath(const QString& takeDir); // takeDir/.meta.json
    // "" when the take file can be loaded, else the reason (the folder is only read).
    static QString checkTakeFile(const QString& takeDir);
    // Whether a name can become the take's link in the takes folder: not empty, not beginning with ".",
    // and without "/", "\" or NUL. The screens allow less; this is the backend's own line.
    static bool isSafeTakeName(const QString& name);

    QString loadError() const { return m_loadError; }
    bool isLoaded() const { return m_loadError.isEmpty(); }

    QString getProjectId() const { return m_projectId; }
    QString getTakeId() const { return m_takeId; }
    QString getTakeName() const { return m_takeName; }
    QString getTakeType() const { return m_takeType; }
    int getNumVideos() const { return m_cameraVideos.size(); }
    QString getCreatedDate() const { return m_createdDate; }
    void setCreatedDate(const QString& value) { m_createdDate = value; } // no save
    int getVideoDuration() const { return int(m_videoDuration); }
    double getVideoMinFps() const { return m_videoMinFps; }
    double getVideoMaxFps() const { return m_videoMaxFps; }
    bool getIsValidForRun() const { return m_isValidForRun; }
    void setIsValidForRun(bool value) { m_isValidForRun = value; } // no save, no signal
    QString getRunDir() const { return m_runDir; }
    QString getRunStatus() const;
    int getRunProgress() const;
    QString takeDir() const { return m_takeDir; }
    McTakeRun* run() const { return m_run; }
    BaseRunData* runData() const;

    McActionSettings* getSettingsAction() const { return m_settingsAction; }
    McIntrinsicSettings* getSettingsIntrinsic() const { return m_settingsIntrinsic; }
    McExtrinsicSettings* getSettingsExtrinsic() const { return m_settingsExtrinsic; }
    // The settings of the take's type (Action, Extrinsic); throws std::invalid_argument
    // "Take type not supported" for any other type.
    McBaseSettings* getSettings() const;

    CameraVideoMap getTakeCameraVideoIds() const { return m_cameraVideos; }
    QStringList getVideoIds() const;
    // The parent of the take folder / take name.
    QString getSymLinkDir() const;

    // Writes the take file, then the run record. False (logged) when the take file could not be written.
    Q_INVOKABLE bool save();
    Q_INVOKABLE QStringList getCamIds() const;
    // Actor track GLB files of the run folder, then the prop GLB files.
    Q_INVOKABLE QStringList takeAction_GetTrackAnimGlbPaths() const;

    // Renames: a different, safe name is stored, the link follows, the file is saved. An unsafe name is
    // refused with a logged error and the old name stays. True when the take has the name afterwards.
    bool setTakeName(const QString& name);
    void writeTakeName(const QString& name) { setTakeName(name); }
    void setTakeType(const QString& type);

    // Maps the camera to the video, raises the summary values, sets the end of the action window of
    // the action and calibration settings to this video's duration, and saves. False for a null video.
    // Called from a pool task, it runs on the GUI thread while the task waits.
    bool addCamVideo(const QString& cameraId, McTakeVideo* video);

    // Copies the settings of the take's type into the run record, then the system information.
    void saveRunSettings();
    void updateRunStatus(const QString& runId, const QString& status, double progress,
                         const QString& progressMsg);

    // Reads "videos_processed/timing.pkl" of a finished run folder into the run record, one delay and
    // crop per camera of the take. A missing or unreadable file is logged and sets nothing.
    void readCamDelaysFromRun(const QString& resultRunDir);
    // Files a finished run's results into the take; see the .cpp for the steps.
    void saveActionRunOutput(const QString& resultRunDir);
    // calibSetDir: the folder of the calibration set made from the run ("" when there is none).
    void saveExtrinsicRunOutput(const QString& resultRunDir, const QString& calibSetDir = QString());
    // The result folder clean-up with the keep set of takeType (shared with the project manager).
    static void cleanUpResultDir(const QString& resultRunDir, const QString& takeType);

    // The take's diagnostic summary (keys in a fixed order, for the diagnostic file).
    nlohmann::ordered_json getDiagnosticSummaryInfo() const;

    // Reads the take file again; false (logged) when it cannot be loaded, and then nothing changed.
    bool tryLoad();

signals:
    void takeRunStatusChanged(const QString& status);
    void takeTypeChanged();
    // Sent on every real change of the name (a rename, or a take file read again with another name).
    void takeNameChanged(const QString& takeName);

private:
    struct TakeFileData;
    static TakeFileData readTakeFile(const QString& takeDir);
    void applyTakeFile(const TakeFileData& data, TakeNameLinks* links = nullptr);
    // One link per take, named after the take: links to this folder under other names go. Lists the
    // takes folder unless links are given.
    void ensureNameLink(TakeNameLinks* links = nullptr);

    QString m_takeDir;
    QString m_projectId;
    QString m_takeId;
    QString m_takeName;
    QString m_takeType;
    QString m_createdDate;
    CameraVideoMap m_cameraVideos;
    qint64 m_videoDuration = 0;
    double m_videoMinFps = -1.0;
    double m_videoMaxFps = -1.0;
    bool m_isValidForRun = false;
    McActionSettings* m_settingsAction;
    McIntrinsicSettings* m_settingsIntrinsic;
    McExtrinsicSettings* m_settingsExtrinsic;
    QString m_runDir;
    McTakeRun* m_run = nullptr;
    QString m_loadError;
};

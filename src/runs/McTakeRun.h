#pragma once
// A take's run record: the current record (a base record or one of its kinds) and its file,
// "<run folder>/.meta.json", written whole after every change.

#include "BaseRunData.h"
#include "McActionSettingsData.h"
#include "McExtrinsicSettingsData.h"
#include "Savable.h"

#include <QString>
#include <QVariantMap>

#include <mutex>

class ActionCloudRunData;
class ActionLocalRunData;
class ExtrinsicCloudRunData;
class ExtrinsicLocalRunData;

class McTakeRun : public Savable {
    Q_OBJECT
    // No change signal: the take list announces run changes for its rows.
    Q_PROPERTY(QString status READ getStatus WRITE setStatus)

public:
    // A record without a folder (as QML creates it) never writes a file.
    explicit McTakeRun(QObject* parent = nullptr);
    McTakeRun(const QString& runDir, QObject* parent);

    static QString metaFilePath(const QString& runDir); // runDir/.meta.json
    QString filePath() const { return m_path; }

    // Writes the record's object to the file through a temporary file and a rename. A file that could
    // not be loaded earlier is first kept aside as ".meta.json.unreadable", so that it is never lost.
    // Failures are logged.
    void save() override;
    std::recursive_mutex& saveLock() const override { return m_lock; }

    // Loads the file when it exists, building the kind its "runType" names. Throws (std::exception with
    // a message naming the file) when it cannot be read or parsed; the current record then stays.
    void tryLoad();

    // Replaces the record by a fresh one of the kind for runType (defaults, that type) and saves it.
    void initRunData(const QString& runType);

    // The current record; it stays valid until the next initRunData or tryLoad.
    BaseRunData* data() const;
    ExtrinsicLocalRunData* asExtrinsicLocalData() const;
    ExtrinsicCloudRunData* asExtrinsicCloudData() const;
    ActionLocalRunData* asActionLocalData() const;
    ActionCloudRunData* asActionCloudData() const;

    QString getStatus() const;
    void setStatus(const QString& status);
    QVariantMap sysInfo() const;

    // The extrinsic kinds' settings, else fresh defaults. Storing into another kind does nothing.
    McExtrinsicSettingsData getExtrinsicSettingsData() const;
    void setExtrinsicSettings(const McExtrinsicSettingsData& settings);
    // The action kinds' settings, else fresh defaults. Storing into another kind logs and does nothing.
    McActionSettingsData getActionSettingsData() const;
    void setActionSettings(const McActionSettingsData& settings);

    // A fresh record of the kind for runType, owned by owner (a base record for any other type).
    static BaseRunData* createRunData(const QString& runType, Savable* owner);

private:
    void replaceData(BaseRunData* data);

    QString m_path;
    BaseRunData* m_data = nullptr;
    bool m_keepUnreadable = false; // the file on disk failed to load and has not been kept aside yet
    mutable std::recursive_mutex m_lock;
};

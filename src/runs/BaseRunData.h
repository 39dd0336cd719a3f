#pragma once
// The record of a take's latest run: kind, status and progress, times, the last failure, the
// per-camera synchronisation results and the machine it ran on. Every setter that changes a value has
// the owning run record write its file at once.
//
// Thread safety: cloud jobs change a record from a pool thread while the GUI thread changes it too. All
// field access goes through the owner's lock (the record's own lock when it has no owner), the same
// lock that the owner holds while it reads the values for a write and writes the file.

#include "CamVideoDelayCrop.h"
#include "OrderedMap.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <mutex>

class Savable;

using CamVideoDelayCropMap = vorn::OrderedMap<QString, CamVideoDelayCrop>;

class BaseRunData : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // The owner becomes the Qt parent and is asked to save after each change.
    explicit BaseRunData(Savable* owner = nullptr);

    QString getRunType() const { return get(m_runType); }
    QString getRunId() const { return get(m_runId); }
    bool getStartNewRun() const { return get(m_startNewRun); }
    QString getStatus() const { return get(m_status); }
    double getQueuedTime() const { return get(m_queuedTime); }
    QString getErrorCode() const { return get(m_errorCode); }
    QString getErrorData() const { return get(m_errorData); }
    QString getStartTime() const { return get(m_startTime); }
    QString getLatestJobUpdateTime() const { return get(m_latestJobUpdateTime); }
    QString getEndTime() const { return get(m_endTime); }
    double getProgress() const { return get(m_progress); }
    QString getProgressMsg() const { return get(m_progressMsg); }
    QString getRunMode() const { return get(m_runMode); }
    QVariantMap getSysInfo() const { return get(m_sysInfo); }
    CamVideoDelayCropMap getCamVideoDelayCrops() const { return get(m_camVideoDelayCrops); }

    // Each stores and saves only a value that differs from the current one.
    void setRunId(const QString& value) { setChanged(m_runId, value); }
    void setStatus(const QString& value) { setChanged(m_status, value); }
    void setQueuedTime(double value) { setChanged(m_queuedTime, value); }
    void setErrorCode(const QString& value) { setChanged(m_errorCode, value); }
    void setErrorData(const QString& value) { setChanged(m_errorData, value); }
    void setStartTime(const QString& value) { setChanged(m_startTime, value); }
    void setLatestJobUpdateTime(const QString& value) { setChanged(m_latestJobUpdateTime, value); }
    void setEndTime(const QString& value) { setChanged(m_endTime, value); }
    void setProgress(double value) { setChanged(m_progress, value); }
    void setProgressMsg(const QString& value) { setChanged(m_progressMsg, value); }
    void setRunMode(const QString& value) { setChanged(m_runMode, value); }
    // The same, but writes the file only when `save` is true.
    void setStartNewRun(bool value, bool save = true);

    // Store and save without a change test.
    void setCamVideoDelayCrop(const QString& cameraId, const CamVideoDelayCrop& crop);
    void setSysInfo(const QVariantMap& value);

    // The stored one, or both values 0.
    CamVideoDelayCrop getCamVideoDelayCrop(const QString& cameraId) const;

    // Stores all three and saves once when any of them differs.
    void updateStatusProgress(const QString& status, double progress, const QString& msg);

    // sysInfo "api_sdk_version" / "vorn_pro_version", or "".
    QString getSdkVersion() const;
    QString getVornProVersion() const;

    // The file form: base keys first, then the kind's keys, in their fixed order.
    virtual Json to_dict() const;
    // Fills the record from a file's object; a missing key reads as its default, a member of the wrong
    // type throws recordjson::RecordReadError. Writes nothing.
    virtual void from_dict(const Json& map);

    // Only the record kinds that McTakeRun builds set the type; a fresh base record has "".
    void initRunType(const QString& runType);

protected:
    std::recursive_mutex& lock() const;
    void saveOwner();

    template <typename T> T get(const T& field) const {
        std::lock_guard l(lock());
        return field;
    }
    template <typename T> void setChanged(T& field, const T& value) {
        std::lock_guard l(lock());
        if (field == value)
            return;
        field = value;
        saveOwner();
    }
    template <typename T> void setAlways(T& field, const T& value) {
        std::lock_guard l(lock());
        field = value;
        saveOwner();
    }

private:
    Savable* m_owner;
    mutable std::recursive_mutex m_ownLock;

    QString m_runId;
    bool m_startNewRun = true;
    QString m_status;
    double m_queuedTime = 0.0;
    QString m_errorCode;
    QString m_errorData;
    QString m_startTime;
    QString m_latestJobUpdateTime;
    QString m_endTime;
    double m_progress = 0.0;
    QString m_progressMsg;
    QString m_runType;
    QString m_runMode;
    CamVideoDelayCropMap m_camVideoDelayCrops;
    QVariantMap m_sysInfo;
};

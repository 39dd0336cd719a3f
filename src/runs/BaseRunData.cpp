/*
 * Keeps the fields of a run record, guards them with one lock and turns them into JSON and back. A
 * setter changes its field under the lock and then calls saveOwner, and the owner's save in turn
 * calls to_dict on its current record. That path takes the same lock several times on one thread,
 * so the mutex must stay recursive. from_dict assigns the fields directly and so triggers no save
 * while loading.
 */
#include "BaseRunData.h"
#include "JsonFile.h"

#include "JsonVariant.h"
#include "RecordJson.h"
#include "Savable.h"

using namespace vorn::recordjson;

BaseRunData::BaseRunData(Savable* owner)
    : QObject(owner)
    , m_owner(owner) {}

// With an owner, the record and the file writer share one mutex, so a save cannot see a half-made
// change. m_ownLock serves only a record without an owner.
std::recursive_mutex& BaseRunData::lock() const {
    return m_owner ? m_owner->saveLock() : m_ownLock;
}

void BaseRunData::saveOwner() {
    if (m_owner)
        m_owner->save();
}

// An equal value returns early, even with save true. A change made with save false stays in memory
// until some later save writes the whole record.
void BaseRunData::setStartNewRun(bool value, bool save) {
    std::lock_guard l(lock());
    if (m_startNewRun == value)
        return;
    m_startNewRun = value;
    if (save)
        saveOwner();
}

void BaseRunData::setCamVideoDelayCrop(const QString& cameraId, const CamVideoDelayCrop& crop) {
    std::lock_guard l(lock());
    m_camVideoDelayCrops.insert(cameraId, crop);
    saveOwner();
}

void BaseRunData::setSysInfo(const QVariantMap& value) {
    setAlways(m_sysInfo, value);
}

CamVideoDelayCrop BaseRunData::getCamVideoDelayCrop(const QString& cameraId) const {
    std::lock_guard l(lock());
    const CamVideoDelayCrop* c = m_camVideoDelayCrops.find(cameraId);
    // Copied while the lock is held, since the pointer leads into the map, which another thread
    // may change afterwards.
    return c ? *c : CamVideoDelayCrop{};
}

// One write covers all three fields, where the separate setters could write three times. Repeating
// the same status, 40.0 and message writes nothing; moving to 41.0 writes once.
void BaseRunData::updateStatusProgress(const QString& status, double progress, const QString& msg) {
    std::lock_guard l(lock());
    if (m_status == status && m_progress == progress && m_progressMsg == msg)
        return;
    m_status = status;
    m_progress = progress;
    m_progressMsg = msg;
    saveOwner();
}

QString BaseRunData::getSdkVersion() const {
    std::lock_guard l(lock());
    // A missing key gives an invalid QVariant, whose toString is "".
    return m_sysInfo.value(QStringLiteral("api_sdk_version")).toString();
}

QString BaseRunData::getVornProVersion() const {
    std::lock_guard l(lock());
    return m_sysInfo.value(QStringLiteral("vorn_pro_version")).toString();
}

// Does not save, so creating a record never touches the file.
void BaseRunData::initRunType(const QString& runType) {
    std::lock_guard l(lock());
    m_runType = runType;
}

BaseRunData::Json BaseRunData::to_dict() const {
    std::lock_guard l(lock());
    Json j = Json::object();
    j["runId"] = str(m_runId);
    j["startNewRun"] = m_startNewRun;
    j["status"] = str(m_status);
    j["queuedTime"] = m_queuedTime;
    j["errorCode"] = str(m_errorCode);
    j["errorData"] = str(m_errorData);
    j["startTime"] = str(m_startTime);
    j["latestJobUpdateTime"] = str(m_latestJobUpdateTime);
    j["endTime"] = str(m_endTime);
    j["progress"] = m_progress;
    j["progressMsg"] = str(m_progressMsg);
    j["runType"] = str(m_runType);
    j["runMode"] = str(m_runMode);
    Json crops = Json::object();
    for (const auto& [camId, crop] : m_camVideoDelayCrops)
        vorn::formats::appendNewMember(crops, str(camId), crop.to_dict());
    j["camVideoDelayCrops"] = crops;
    j["sysInfo"] = vorn::formats::variantMapToJson(m_sysInfo);
    return j;
}

// A wrong type throws midway and leaves the earlier fields already overwritten, so
// McTakeRun::tryLoad fills a new record and discards it on failure.
void BaseRunData::from_dict(const Json& map) {
    std::lock_guard l(lock());
    m_runId = optText(map, "runId", "");
    m_startNewRun = optBool(map, "startNewRun", true);
    m_status = optText(map, "status", "");
    m_queuedTime = optReal(map, "queuedTime", 0.0);
    m_errorCode = optText(map, "errorCode", "");
    m_errorData = optText(map, "errorData", "");
    m_startTime = optText(map, "startTime", "");
    m_latestJobUpdateTime = optText(map, "latestJobUpdateTime", "");
    m_endTime = optText(map, "endTime", "");
    m_progress = optReal(map, "progress", 0.0);
    m_progressMsg = optText(map, "progressMsg", "");
    m_runType = optText(map, "runType", "");
    m_runMode = optText(map, "runMode", "");
    // Cleared before the key is looked up, so cameras from an earlier load do not survive a file
    // without it.
    m_camVideoDelayCrops.clear();
    if (const Json* crops = member(map, "camVideoDelayCrops")) {
        if (!crops->is_object())
            throw RecordReadError("\"camVideoDelayCrops\" must be an object");
        for (auto it = crops->begin(); it != crops->end(); ++it)
            m_camVideoDelayCrops.insert(QString::fromStdString(it.key()),
                                        CamVideoDelayCrop::from_dict(it.value()));
    }
    m_sysInfo.clear();
    if (const Json* info = member(map, "sysInfo")) {
        if (!info->is_object())
            throw RecordReadError("\"sysInfo\" must be an object");
        m_sysInfo = vorn::formats::jsonToVariantMap(*info);
    }
}

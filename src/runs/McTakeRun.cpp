/*
 * Holds a take's current record and ties it to the file. A change to the record calls back into
 * save(), which serialises whatever m_data points to at that moment. tryLoad and initRunData build
 * a new record and swap it in through replaceData. The typed accessors and settings methods cast
 * the current record, so their result depends on its kind. One recursive mutex covers the pointer,
 * the record's fields and the write.
 */
#include "McTakeRun.h"

#include "ActionCloudRunData.h"
#include "ActionLocalRunData.h"
#include "ExtrinsicCloudRunData.h"
#include "ExtrinsicLocalRunData.h"
#include "JsonFile.h"
#include "Log.h"
#include "RecordJson.h"
#include "RunType.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

McTakeRun::McTakeRun(QObject* parent)
    : Savable(parent) {
    m_data = createRunData(RunType::UNDEFINED, this);
}

// Does not read the file: the record is a fresh UNDEFINED one until tryLoad is called. An empty
// folder leaves m_path empty, which turns save and tryLoad into no-ops.
McTakeRun::McTakeRun(const QString& runDir, QObject* parent)
    : Savable(parent)
    , m_path(runDir.isEmpty() ? QString() : metaFilePath(runDir)) {
    m_data = createRunData(RunType::UNDEFINED, this);
}

QString McTakeRun::metaFilePath(const QString& runDir) {
    return runDir + QStringLiteral("/.meta.json");
}

BaseRunData* McTakeRun::createRunData(const QString& runType, Savable* owner) {
    BaseRunData* d = nullptr;
    if (runType == RunType::ExtrinsicLocal)
        d = new ExtrinsicLocalRunData(owner);
    else if (runType == RunType::ExtrinsicCloud)
        d = new ExtrinsicCloudRunData(owner);
    else if (runType == RunType::ActionLocal)
        d = new ActionLocalRunData(owner);
    else if (runType == RunType::ActionCloud)
        d = new ActionCloudRunData(owner);
    else
        d = new BaseRunData(owner);
    d->initRunType(runType);
    return d;
}

void McTakeRun::replaceData(BaseRunData* data) {
    std::lock_guard l(m_lock);
    BaseRunData* old = m_data;
    m_data = data;
    // A job thread may still hold the old record for a moment; it goes with the next event loop turn
    // (its saves then write the current record).
    if (old)
        old->deleteLater();
}

void McTakeRun::save() {
    std::lock_guard l(m_lock);
    if (!m_data || m_path.isEmpty())
        return;
    try {
        // Serialised before any file is touched, so an exception here leaves the file on disk as
        // it was.
        const nlohmann::ordered_json j = m_data->to_dict();
        if (m_keepUnreadable) {
            const QString aside = m_path + QStringLiteral(".unreadable");
            // QFile::rename does not overwrite an existing target, so a copy kept earlier has to
            // go first.
            QFile::remove(aside);
            if (QFile::exists(m_path) && !QFile::rename(m_path, aside)) {
                vorn::log::error("Cannot keep the unreadable run record {} aside; it is not replaced",
                                 m_path);
                // The flag stays set, so the next save tries the move again before it writes.
                return;
            }
            vorn::log::warning("The unreadable run record was kept as {}", aside);
            // Cleared only once the old file is out of the way; later saves then replace the file
            // directly.
            m_keepUnreadable = false;
        }
        vorn::formats::writeJsonFile(m_path.toStdString(), j);
    } catch (const std::exception& e) {
        vorn::log::error("Error saving run data to {}: {}", m_path, e.what());
    }
}

void McTakeRun::tryLoad() {
    // A missing file is no error: the current record simply stays.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return;
    nlohmann::ordered_json j;
    BaseRunData* d = nullptr;
    try {
        j = vorn::formats::readJsonFile(m_path.toStdString(), vorn::formats::FileKind::RunRecord);
        if (!j.is_object())
            throw std::runtime_error("not a JSON object");
        const QString runType = vorn::recordjson::optText(j, "runType", "");
        // Filled apart from m_data, so other threads keep seeing the old record until the load has
        // succeeded.
        d = createRunData(runType, this);
        d->from_dict(j);
    } catch (const std::exception& e) {
        // d is still null when reading or parsing failed, and deleting null does nothing.
        delete d;
        std::lock_guard l(m_lock);
        // Makes the next save move the file aside instead of overwriting it.
        m_keepUnreadable = true;
        throw std::runtime_error(m_path.toStdString() + ": " + e.what());
    }
    replaceData(d);
    std::lock_guard l(m_lock);
    // A successful load cancels the mark of an earlier failed one.
    m_keepUnreadable = false;
}

void McTakeRun::initRunData(const QString& runType) {
    // Held across both steps, so no other thread can change or save the new record before its
    // first write.
    std::lock_guard l(m_lock);
    replaceData(createRunData(runType, this));
    save();
}

BaseRunData* McTakeRun::data() const {
    std::lock_guard l(m_lock);
    return m_data;
}
ExtrinsicLocalRunData* McTakeRun::asExtrinsicLocalData() const {
    // Null when the current record is of another kind.
    return qobject_cast<ExtrinsicLocalRunData*>(data());
}
ExtrinsicCloudRunData* McTakeRun::asExtrinsicCloudData() const {
    return qobject_cast<ExtrinsicCloudRunData*>(data());
}
ActionLocalRunData* McTakeRun::asActionLocalData() const {
    return qobject_cast<ActionLocalRunData*>(data());
}
ActionCloudRunData* McTakeRun::asActionCloudData() const {
    return qobject_cast<ActionCloudRunData*>(data());
}

QString McTakeRun::getStatus() const {
    std::lock_guard l(m_lock);
    return m_data ? m_data->getStatus() : QString();
}

void McTakeRun::setStatus(const QString& status) {
    std::lock_guard l(m_lock);
    if (m_data)
        m_data->setStatus(status);
}

QVariantMap McTakeRun::sysInfo() const {
    std::lock_guard l(m_lock);
    return m_data ? m_data->getSysInfo() : QVariantMap();
}

McExtrinsicSettingsData McTakeRun::getExtrinsicSettingsData() const {
    std::lock_guard l(m_lock);
    // Casting to the shared base class accepts both the local and the cloud kind.
    if (auto* e = qobject_cast<ExtrinsicBaseRunData*>(m_data))
        return e->getExtrinsicSettingsData();
    return {};
}

void McTakeRun::setExtrinsicSettings(const McExtrinsicSettingsData& settings) {
    std::lock_guard l(m_lock);
    if (auto* e = qobject_cast<ExtrinsicBaseRunData*>(m_data))
        e->setExtrinsicSettingsData(settings);
}

McActionSettingsData McTakeRun::getActionSettingsData() const {
    std::lock_guard l(m_lock);
    if (auto* a = qobject_cast<ActionBaseRunData*>(m_data))
        return a->getActionSettingsData();
    return {};
}

void McTakeRun::setActionSettings(const McActionSettingsData& settings) {
    std::lock_guard l(m_lock);
    if (auto* a = qobject_cast<ActionBaseRunData*>(m_data)) {
        // Writes the file through the record's own setter, so no separate save is needed here.
        a->setActionSettingsData(settings);
        return;
    }
    vorn::log::warning("Action settings data not supported: {}",
                       m_data ? m_data->to_dict().dump() : std::string("null"));
}

/*
 * Holds one actor profile in memory and writes it back to its JSON file. The constructor loads an
 * existing file; if that fails, the stored error text makes refuseUnloaded stop every later change
 * and every write of that file. A setter that changes something calls save, which rewrites the
 * whole file from to_dict and reports a failed write through the log. Exporting works on a copy of
 * the skeleton, so it leaves the profile and its own file as they were.
 */
#include "McActorProfile.h"

#include "JsonFile.h"
#include "Log.h"
#include "RecordJson.h"

#include <QDir>
#include <QFileInfo>

using namespace vorn::recordjson;

namespace {
// The whole text must be an integer within int: "12" gives 12, "12a" throws. Without the throw, a
// bad id would turn into the 0 that toInt returns on failure.
int idAsNumber(const QString& id) {
    bool ok = false;
    const int n = id.toInt(&ok);
    if (!ok)
        throw RecordReadError("actor profile id \"" + id.toStdString() + "\" is not a number");
    return n;
}
} // namespace

McActorProfile::McActorProfile(const QString& actorId, const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_actorId(actorId)
    , m_filePath(filePath) {
    // With no file there the profile counts as loaded: the given id stays, the other members keep
    // their defaults, and a later save may write to the path.
    if (QFileInfo::exists(filePath)) // anything else there (a folder, a pipe) fails to load
        load();
}

void McActorProfile::load() {
    Json data;
    try {
        data = vorn::formats::readJsonFile(localPath(m_filePath), vorn::formats::FileKind::ActorProfile);
        // Every key is optional; members are taken in file order so that the ones read before a damaged
        // member keep what was read.
        m_actorId = optText(data, "actorId", QString());
        m_actorName = optText(data, "actorName", QString());
        m_isReady = optBool(data, "isReady", false);
        // Without this key m_skeleton stays the empty object it was initialised with, so to_dict
        // still writes an object.
        if (const Json* s = member(data, "skeleton")) {
            if (!s->is_object())
                throw RecordReadError(std::string("\"skeleton\" must be an object, not ") + s->type_name());
            m_skeleton = *s;
        }
        m_sourceTakeId = optText(data, "sourceTakeId", QString());
        m_sourceTakeRunId = optText(data, "sourceTakeRunId", QString());
    } catch (const std::exception& e) {
        // This text doubles as the state flag: isLoaded only tests whether it is empty.
        m_loadError = QString::fromUtf8(e.what());
        vorn::log::error("Error loading actor profile from {}: {}", m_filePath, e.what());
    }
}

// Gives true when the caller must stop. Every setter asks it before comparing values, so even
// setting an unchanged value on an unloaded profile is logged.
bool McActorProfile::refuseUnloaded(const char* what) const {
    if (isLoaded())
        return false;
    vorn::log::error("Actor profile {}: {} refused: its file {} did not load ({})", m_actorId, what,
                     m_filePath, m_loadError);
    return true;
}

void McActorProfile::setActorName(const QString& name) {
    if (refuseUnloaded("changing the name"))
        return;
    if (name == m_actorName)
        return;
    m_actorName = name;
    save();
}

void McActorProfile::setIsReady(bool ready) {
    if (refuseUnloaded("changing the ready flag"))
        return;
    if (ready == m_isReady)
        return;
    m_isReady = ready;
    save();
}

void McActorProfile::setSourceTakeId(const QString& takeId) {
    if (refuseUnloaded("changing the source take"))
        return;
    if (takeId == m_sourceTakeId)
        return;
    m_sourceTakeId = takeId;
    save();
}

void McActorProfile::setSourceTakeRunId(const QString& runId) {
    if (refuseUnloaded("changing the source run"))
        return;
    if (runId == m_sourceTakeRunId)
        return;
    m_sourceTakeRunId = runId;
    save();
}

bool McActorProfile::setSkeleton(const nlohmann::ordered_json& skeleton) {
    if (refuseUnloaded("setting the skeleton"))
        return false;
    try {
        if (!skeleton.is_object())
            throw RecordReadError(std::string("a skeleton must be an object, not ") + skeleton.type_name());
        // The edits go into a copy that is moved into place last, because idAsNumber may throw and
        // the stored skeleton must then stay as it was.
        Json copy = skeleton;
        copy["actor_name"] = m_actorName.toStdString();
        copy["actor_id"] = idAsNumber(m_actorId);
        m_skeleton = std::move(copy);
    } catch (const std::exception& e) {
        vorn::log::error("Error setting the skeleton of actor profile {}: {}", m_actorId, e.what());
        return false;
    }
    save();
    return true;
}

nlohmann::ordered_json McActorProfile::exportedSkeleton() const {
    Json out = m_skeleton;
    auto joints = out.find("joints");
    if (joints != out.end() && joints->is_array()) {
        for (auto it = joints->begin(); it != joints->end(); ++it) {
            // The is_object test comes first because value() throws on anything else. The null
            // default lets a joint without a name compare unequal instead of failing.
            if (it->is_object() && it->value("name", Json()) == "Mid_Ear") {
                // Erasing invalidates the iterator, so the loop must end right after it.
                joints->erase(it);
                break; // only the first one
            }
        }
    }
    // Set again here because a skeleton read from the file may carry another id or none.
    out["actor_id"] = idAsNumber(m_actorId);
    return out;
}

// Id 7 with the name "A/B" gives "7_A_B.json".
QString McActorProfile::exportFileName() const {
    QString name = m_actorName;
    name.replace('/', '_').replace('\\', '_');
    return m_actorId + "_" + name + ".json";
}

bool McActorProfile::exportSkeleton(const QString& folder) const {
    const QString path = QDir(folder).filePath(exportFileName());
    try {
        const Json content = exportedSkeleton(); // before the write: a bad id leaves no file
        vorn::formats::writeJsonFile(localPath(path), content);
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Error saving actor profile to {}: {}", path, e.what());
        return false;
    }
}

// The keys stand in the order load reads them, which decides what survives when a later member is
// damaged.
nlohmann::ordered_json McActorProfile::to_dict() const {
    Json j = Json::object();
    j["actorId"] = m_actorId.toStdString();
    j["actorName"] = m_actorName.toStdString();
    j["isReady"] = m_isReady;
    j["skeleton"] = m_skeleton;
    j["sourceTakeId"] = m_sourceTakeId.toStdString();
    j["sourceTakeRunId"] = m_sourceTakeRunId.toStdString();
    return j;
}

bool McActorProfile::save() const {
    // Checked here too, since save is public and can be called without going through a setter.
    if (refuseUnloaded("writing the file"))
        return false;
    try {
        vorn::formats::writeJsonFile(localPath(m_filePath), to_dict());
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Error saving actor profile to {}: {}", m_filePath, e.what());
        return false;
    }
}

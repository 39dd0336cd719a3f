/*
 * Keeps a project's actor profiles in a map from id to profile, with one JSON file behind each of
 * them. load fills the map from the folder, and create, remove, rename and importSkeleton then
 * work on the loaded objects. The id is the file name without ".json" and does not change on a
 * rename; the actor name lives inside the profile. The map holds plain pointers, and the profiles
 * belong to the owner as QObject children.
 */
#include "ActorProfileStore.h"

#include "FileOps.h"
#include "JsonFile.h"
#include "Log.h"
#include "McActorProfile.h"
#include "McRunSubDirNames.h"
#include "UniqueName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ActorProfileStore::ActorProfileStore(QObject* owner, const QString& dir)
    : m_owner(owner)
    , m_dir(dir) {}

QString ActorProfileStore::pathOf(const QString& id) const {
    return m_dir + QLatin1Char('/') + id + QStringLiteral(".json");
}

// Only the last ".json" is cut off, so "a.b.json" gets the id "a.b" and pathOf leads back to the
// same file. A profile that did not load is entered too and is told apart by isLoaded.
void ActorProfileStore::load() {
    const QFileInfoList files =
        QDir(m_dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& fi : files) {
        const QString id = fi.completeBaseName();
        m_profiles.insert(id, new McActorProfile(id, fi.absoluteFilePath(), m_owner));
    }
}

McActorProfile* ActorProfileStore::get(const QString& id) const {
    McActorProfile* const* p = m_profiles.find(id);
    return p ? *p : nullptr;
}

QList<McActorProfile*> ActorProfileStore::all() const {
    QList<McActorProfile*> out;
    out.reserve(m_profiles.size());
    for (const auto& e : m_profiles)
        out.append(e.second);
    return out;
}

// The comparison is case-sensitive: "main" is refused, "Main" is not.
bool ActorProfileStore::isValidName(const QString& name) const {
    if (name == QLatin1String("main"))
        return false;
    return std::none_of(m_profiles.begin(), m_profiles.end(),
                        [&](const auto& e) { return e.second->getActorName() == name; });
}

QString ActorProfileStore::uniqueName(const QString& name) const {
    const QString base = name.isEmpty() ? QStringLiteral("actor") : name;
    // vorn::uniqueName asks whether a candidate is taken, hence the negation. The reserved "main"
    // counts as taken and so gets a number.
    return vorn::uniqueName(base, [this](const QString& candidate) { return !isValidName(candidate); });
}

// The name is stored as given; a caller that needs a free one asks uniqueName first.
QString ActorProfileStore::create(const QString& name) {
    // With an empty base the id is the bare number: when 1.json and 3.json exist, the new profile
    // gets "2".
    const QString id = vorn::uniqueName(
        QString(),
        [&](const QString& candidate) {
            return m_profiles.contains(candidate) || vorn::entryExists(pathOf(candidate));
        },
        1);
    auto* profile = new McActorProfile(id, pathOf(id), m_owner);
    profile->setActorName(name);
    // Inserted before the loop below, so that the new profile is among those written.
    m_profiles.insert(id, profile);
    // A profile whose file did not load keeps that file as it is, for the user to mend.
    for (McActorProfile* p : all())
        if (p->isLoaded())
            p->save();
    return id;
}

bool ActorProfileStore::remove(const QString& id) {
    McActorProfile* profile = get(id);
    if (!profile) {
        vorn::log::error("Failed to remove actor profile {}. No actor profile with Id found", id);
        return false;
    }
    const QString path = profile->getFilePath();
    // A file that is already gone counts as deleted. If the deletion fails, the profile stays in
    // the map, so memory and disk still agree.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        vorn::log::error("Failed to remove actor profile {}: cannot delete {}", id, path);
        return false;
    }
    m_profiles.remove(id);
    profile->deleteLater();
    return true;
}

bool ActorProfileStore::rename(const QString& id, const QString& name) {
    McActorProfile* profile = get(id);
    if (!profile) {
        vorn::log::error("Failed to set actor profile name. Actor profile {} not found", id);
        return false;
    }
    // Tested before uniqueName, which would find the profile's own name taken and add a number to
    // it.
    if (profile->getActorName() == name)
        return false;
    if (!profile->isLoaded()) {
        vorn::log::error("Failed to set actor profile name. Actor profile {} did not load: {}", id,
                         profile->loadError());
        return false;
    }
    profile->setActorName(uniqueName(name));
    return true;
}

// The profile is changed only after exactly one file was found and read, so a failure up to there
// leaves it as it was.
bool ActorProfileStore::importSkeleton(const QString& id, const QString& runOutputDir, const QString& takeId,
                                       const QString& runId) {
    McActorProfile* profile = id.isEmpty() ? nullptr : get(id);
    if (!profile)
        return false;
    const QString dir = QDir(runOutputDir).filePath(McRunSubDirNames::ActorProfile);
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        vorn::log::error("No actor profile files found in {}", dir);
        return false;
    }
    if (files.size() > 1) {
        vorn::log::error("Multiple actor profile files found in {}", dir);
        return false;
    }
    nlohmann::ordered_json skeleton;
    try {
        skeleton =
            vorn::formats::readJsonFile(QFile::encodeName(files.first().absoluteFilePath()).toStdString(),
                                        vorn::formats::FileKind::ActorProfile);
    } catch (const std::exception& e) {
        vorn::log::error("Actor profile {} not imported: {}", id, e.what());
        return false;
    }
    // The ready mark and the source ids follow only once the profile has accepted the skeleton.
    if (!profile->setSkeleton(skeleton))
        return false;
    profile->setIsReady(true);
    profile->setSourceTakeId(takeId);
    profile->setSourceTakeRunId(runId);
    vorn::log::info("Actor profile \"{}\" imported", id);
    return true;
}

/*
 * Keeps a project's calibration sets in a map from id to set and remembers which one is active.
 * load fills the map once, and loadNew adds folders that appeared later. A new set takes two
 * steps: addFromFolder copies its files and gives it folder and id, then insert makes it findable,
 * which setActive needs. The state and camera queries read the active set only.
 */
#include "CalibrationStore.h"

#include "CameraModels.h"
#include "FileOps.h"
#include "Log.h"
#include "McCalib.h"
#include "McCalibSet.h"
#include "UniqueName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

CalibrationStore::CalibrationStore(QObject* owner, const QString& dir)
    : m_owner(owner)
    , m_dir(dir) {}

void CalibrationStore::load() {
    const QFileInfoList entries =
        QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString calibId = entry.completeBaseName();
        try {
            // loadDir can fail in two ways, a null result or an exception. Both leave the entry
            // out of the map and let the remaining entries load.
            McCalibSet* set = McCalibSet::loadDir(entry.absoluteFilePath(), m_owner);
            if (!set) {
                vorn::log::warning("Failed to load calibration {}", calibId);
                continue;
            }
            set->setCalibrationId(entry.fileName());
            vorn::log::info("Loaded calibration {}", calibId);
            m_sets.insert(calibId, set);
        } catch (const std::exception& e) {
            vorn::log::warning("Failed to load calibration {}: {}", calibId, e.what());
        }
    }
}

QStringList CalibrationStore::loadNew() {
    QStringList added;
    const QFileInfoList entries =
        QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Loaded sets are skipped, so existing McCalibSet pointers and the active set stay valid.
        if (m_sets.contains(entry.fileName()))
            continue;
        try {
            McCalibSet* set = McCalibSet::loadDir(entry.absoluteFilePath(), m_owner);
            if (!set)
                continue;
            set->setCalibrationId(entry.fileName());
            m_sets.insert(entry.fileName(), set);
            added << entry.fileName();
        } catch (const std::exception& e) {
            vorn::log::warning("Failed to load calibration {}: {}", entry.fileName(), e.what());
        }
    }
    return added;
}

QList<McCalibSet*> CalibrationStore::all() const {
    QList<McCalibSet*> out;
    out.reserve(m_sets.size());
    for (const auto& e : m_sets)
        out.append(e.second);
    return out;
}

McCalibSet* CalibrationStore::get(const QString& calibId) const {
    McCalibSet* const* p = m_sets.find(calibId);
    return p ? *p : nullptr;
}

bool CalibrationStore::setActive(const QString& calibId, const QString& projectId) {
    McCalibSet* set = get(calibId);
    if (!set) {
        vorn::log::warning("Calibration {} not found in project", calibId);
        return false;
    }
    // m_active is a QPointer: it becomes null by itself if the set is destroyed.
    m_active = set;
    vorn::log::info("Loaded active calibration {} for project {}", calibId, projectId);
    return true;
}

QString CalibrationStore::genUniqueId() const {
    // A folder that failed to load still holds its name: a new set must not be copied into it.
    const auto taken = [&](const QString& id) {
        return m_sets.contains(id) || QFileInfo::exists(m_dir + QLatin1Char('/') + id);
    };
    // Counting starts at the number of sets plus one, so gaps are not searched for: with calib_1
    // and calib_3 loaded it starts at calib_3, finds it taken and gives calib_4.
    return vorn::uniqueName(QStringLiteral("calib_"), taken, m_sets.size() + 1);
}

// The id is free only at the moment it is chosen; the caller must keep other processes from
// choosing one until the copy is done.
QString CalibrationStore::addFromFolder(const QString& calibDir, McCalibSet* calibSet) {
    const QString calibId = genUniqueId();
    const QString dest = m_dir + QLatin1Char('/') + calibId;
    // Only the two named subfolders are copied; other content of calibDir stays behind.
    vorn::copyFolderContents(calibDir, dest,
                             {QString::fromLatin1(McCalibSet::CalibDirName),
                              QString::fromLatin1(McCalibSet::CalibQualityDirName)});
    calibSet->setFolder(dest);
    // Qt does not allow a parent that lives in another thread, so such a set stays without this
    // owner.
    if (calibSet->thread() == m_owner->thread())
        calibSet->setParent(m_owner);
    else
        vorn::log::warning("Calibration {} lives in another thread; it is not parented to the project",
                           calibId);
    calibSet->setCalibrationId(calibId);
    calibSet->save();
    return calibId;
}

// The set must have its id by now, since the id is the key.
void CalibrationStore::insert(McCalibSet* calibSet) {
    m_sets.insert(calibSet->getCalibrationId(), calibSet);
}

// The stronger state is tested first. With four cameras that all have intrinsics but only three
// poses, the answer is "Intrinsic".
QString CalibrationStore::calibrationState(const QString& cameraType) const {
    if (m_active) {
        const auto& calibs = m_active->getCameraCalibs();
        const auto all = [&](auto pred) {
            return std::all_of(calibs.begin(), calibs.end(), [&](const auto& e) { return pred(e.second); });
        };
        if (all([](const McCalib* c) { return c->hasRt(); }))
            return QStringLiteral("Extrinsic");
        if (all([](const McCalib* c) { return c->hasK(); }))
            return QStringLiteral("Intrinsic");
    }
    // Reached without an active set, or when some camera lacks intrinsics. A catalogue that cannot
    // be opened leaves models null, which gives "None".
    CameraModels* models = nullptr;
    try {
        models = CameraModels::Instance();
    } catch (const std::exception& e) {
        vorn::log::error("The camera model catalogue is not available: {}", e.what());
    }
    return models && models->is_valid(cameraType) ? QStringLiteral("Intrinsic") : QStringLiteral("None");
}

QStringList CalibrationStore::cameraIds() const {
    return m_active ? m_active->getCameraIDs() : QStringList();
}

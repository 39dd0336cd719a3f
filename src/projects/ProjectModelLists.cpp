/*
 * Works out which models and rigs a project can offer and keeps each list once it has arrived. A
 * retrieve call either signals at once from the kept list or sends a static list function to a
 * worker, whose result comes back through callbacks that store it and signal. The list functions
 * touch no member, so they can run off this object's thread. Every started task is counted until
 * its final callback, and idle is emitted when the count returns to zero.
 */
#include "ProjectModelLists.h"

#include "Log.h"
#include "McBaseWorker.h"
#include "Paths.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>

// Nothing is fetched here. The account is not owned, and running tasks hold the bare pointer, so
// it must outlive them.
ProjectModelLists::ProjectModelLists(bool cloudMode, const McCloudAccount* account, QObject* parent)
    : QObject(parent)
    , m_cloudMode(cloudMode)
    , m_account(account) {}

const QStringList& ProjectModelLists::HiddenCloudModels() {
    // Built on the first call; C++ makes that initialisation safe even when several workers arrive
    // together.
    static const QStringList names{ZorozModelType::S1, ZorozModelType::S2};
    return names;
}

QList<McZorozModel> ProjectModelLists::listZorozModels(bool cloudMode, const McCloudAccount* account) {
    if (cloudMode) {
        // Throwing keeps a missing service apart from an account that has no models, which gives
        // an empty list.
        if (!account)
            throw std::runtime_error("the cloud service is not available");
        QList<McZorozModel> out;
        // The account's order is kept: M1, S1, M2 comes out as M1, M2.
        for (const McZorozModel& m : account->listCloudZorozModels())
            if (!HiddenCloudModels().contains(m.modelType))
                out << m;
        return out;
    }
    return {McZorozModel{ZorozModelType::M1, true, false, QStringLiteral("m1")},
            McZorozModel{ZorozModelType::M2, true, false, QStringLiteral("m2")}};
}

QList<McRig> ProjectModelLists::listRigs(bool cloudMode, const McCloudAccount* account) {
    QList<McRig> out;
    if (cloudMode) {
        if (!account || !account->getIsAuthorized())
            return out; // not signed in: the cloud lists no rigs
        try {
            for (const QString& name : account->listCloudRigNames()) {
                McRig rig;
                rig.name = name;
                rig.source = QStringLiteral("default");
                rig.isLocal = false;
                rig.readableName = rig_map_to_readable_name(name);
                out << rig;
            }
        } catch (const std::exception& e) {
            vorn::log::error("Failed to fetch rigs from cloud: {}", e.what());
            return {};
        }
        // QString compares by character code, so "Zed" comes before "alpha".
        std::sort(out.begin(), out.end(), [](const McRig& a, const McRig& b) { return a.name < b.name; });
        return out;
    }
    const auto addFrom = [&](const QString& dir, const QString& source) {
        // Files and folders both count as rigs. Only the last suffix is dropped from the name, so
        // "hero.v2.fbx" gives "hero.v2".
        for (const QFileInfo& fi :
             QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
            McRig rig;
            rig.name = fi.completeBaseName();
            rig.source = source;
            rig.isLocal = true;
            rig.readableName = rig_map_to_readable_name(rig.name);
            out << rig;
        }
    };
    addFrom(vorn::getDefaultRigRootDir(), QStringLiteral("default"));
    addFrom(vorn::getUserRigDir(), QStringLiteral("user"));
    // Stable: on equal names the default rig, added first, stays first.
    std::stable_sort(out.begin(), out.end(), [](const McRig& a, const McRig& b) { return a.name < b.name; });
    return out;
}

void ProjectModelLists::taskEnded() {
    // With two tasks out, the first end leaves 1 and stays silent, and the second reaches 0 and
    // signals. The signal comes last because the owner may let the project go in answer to it.
    if (--m_tasksInFlight == 0)
        emit idle();
}

void ProjectModelLists::retrieveZorozModels(bool ignoreCache) {
    if (ignoreCache) {
        // The old list goes at once and without a signal, so readers see an empty list until the
        // task ends.
        m_zorozModels.clear();
        m_zorozModelsFilled = false;
    }
    // A separate flag is needed because an empty list can be a real answer. It is set only when a
    // result arrives, so calls made before then each start a task, which is why tasks are counted.
    if (m_zorozModelsFilled) {
        emit zorozModelsUpdated();
        return;
    }
    // Copied into locals so that the worker's function captures these values and not this object.
    const bool cloud = m_cloudMode;
    const McCloudAccount* account = m_account;
    taskStarted();
    McBaseWorker::startTyped([cloud, account] { return listZorozModels(cloud, account); }, this,
                             [this](const QList<McZorozModel>& models) {
                                 m_zorozModels = models;
                                 m_zorozModelsFilled = true;
                                 emit zorozModelsUpdated();
                             },
                             [this](const vorn::errors::VornError& e) {
                                 vorn::log::error("Failed to fetch mocap models: {}", e.what());
                                 m_zorozModels.clear();
                                 // Left unfilled, so the next call tries again. The signal still
                                 // goes out, so that listeners learn the wait is over.
                                 m_zorozModelsFilled = false;
                                 emit zorozModelsUpdated();
                             },
                             [this] { taskEnded(); });
}

void ProjectModelLists::retrieveRigs(bool ignoreCache) {
    if (ignoreCache) {
        m_rigs.clear();
        m_rigsFilled = false;
    }
    // The empty list of a signed-out account counts as filled too, so after signing in only
    // ignoreCache asks again.
    if (m_rigsFilled) {
        emit rigsUpdated();
        return;
    }
    const bool cloud = m_cloudMode;
    const McCloudAccount* account = m_account;
    // Counted before the start, so that the task is never out uncounted; the last callback below
    // takes it off again.
    taskStarted();
    McBaseWorker::startTyped([cloud, account] { return listRigs(cloud, account); }, this,
                             [this](const QList<McRig>& rigs) {
                                 m_rigs = rigs;
                                 m_rigsFilled = true;
                                 emit rigsUpdated();
                             },
                             [this](const vorn::errors::VornError& e) {
                                 vorn::log::error("Failed to fetch rigs: {}", e.what());
                                 m_rigs.clear();
                                 emit rigsUpdated();
                             },
                             [this] { taskEnded(); });
}

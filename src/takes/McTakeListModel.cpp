/*
 * Serves take rows to Qt views from a list of ids plus a per-take value cache. A read resolves the
 * id through the lookup, recomputes the action flags into the cache, and roleValue then answers
 * from the take or from that cache. The takes themselves are not observed: whoever changes one has
 * to call notifyTakePropsChanged or updateTakeExtraProps, and an editor session change comes in
 * through updateZorozEditSession. The lookup must be set before rows are read, else each read of a
 * listed row logs an error and gives an empty value.
 */
#include "McTakeListModel.h"

#include "ActionLocalRunData.h"
#include "Log.h"
#include "McBaseSettings.h"
#include "McRunSubDirNames.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "RunStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QUrl>

#include <stdexcept>

// The first call belongs after the application object exists, because that object becomes the
// parent and deletes the model when it goes.
McTakeListModel* McTakeListModel::Instance() {
    static McTakeListModel* instance = new McTakeListModel(QCoreApplication::instance());
    return instance;
}

McTakeListModel::McTakeListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// The list is flat: a valid parent is itself a row, and rows have no children.
int McTakeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_takeIds.size());
}

// The table has two more uses: updateTakeExtraProps resolves names through it, and the change
// signals send its keys as their role list. A new role left out here could not be set by name and
// would not be announced.
QHash<int, QByteArray> McTakeListModel::roleNames() const {
    return {
        {TakeIdRole, "takeId"},
        {TakeNameRole, "takeName"},
        {TakeRole, "take"},
        {TakeTypeRole, "takeType"},
        {SettingsRole, "settings"},
        {NumVideosRole, "numVideos"},
        {DurationRole, "duration"},
        {RunStatusRole, "runStatus"},
        {RunStatusMessageRole, "runStatusMessage"},
        {RunProgressRole, "runProgress"},
        {RunProgressMsgRole, "runProgressMsg"},
        {RunDirRole, "runDir"},
        {RunDirUriRole, "runDirUri"},
        {VideosDirRole, "videosDir"},
        {CreatedDateRole, "createdDate"},
        {RunStatusColorRole, "runStatusColor"},
        {ActionTakeEnableRunRole, "actionTakeEnableRun"},
        {ActionTakeShowEditorLoadingRole, "actionTakeShowEditorLoading"},
        {ActionTakeShowEditorRunningRole, "actionTakeShowEditorRunning"},
        {ActionTakeShowEditRole, "actionTakeShowEdit"},
        {ActionTakeShowUpdateRole, "actionTakeShowUpdate"},
        {ActionTakeEnableEditRole, "actionTakeEnableEdit"},
        {ActionTakeEnableUpdateRole, "actionTakeEnableUpdate"},
        {LockHolderRole, "lockHolder"},
    };
}

QString McTakeListModel::supportContact() {
    // Trimming comes before the test, so a setting of only spaces also gives the default.
    const QString value = QSettings().value(QStringLiteral("support/email")).toString().trimmed();
    return value.isEmpty() ? DefaultSupportContact : value;
}

QString McTakeListModel::runStatusColor(const QString& status) {
    if (status == RunStatus::QUEUED)
        return QStringLiteral("orange");
    if (status == RunStatus::RUNNING)
        return QStringLiteral("yellow");
    if (status == RunStatus::COMPLETED)
        return QStringLiteral("green");
    if (status == RunStatus::FAILED)
        return QStringLiteral("red");
    if (status == RunStatus::ABORTED)
        return QStringLiteral("purple");
    return QStringLiteral("gray");
}

QString McTakeListModel::runStatusMessage(const QString& status, const QString& progressMsg) {
    // Only a failed run shows progressMsg; the other statuses ignore it.
    if (status == RunStatus::FAILED)
        return QStringLiteral("Run Error: ") + progressMsg +
               QStringLiteral("\nPlease export the diagnostics file and share with ") + supportContact() +
               QStringLiteral(" for further help");
    if (status == RunStatus::QUEUED || status == RunStatus::RUNNING || status == RunStatus::COMPLETED ||
        status == RunStatus::ABORTED)
        return QStringLiteral("Run Status: ") + status;
    return QStringLiteral("Run Status: Not Started");
}

QString McTakeListModel::localActionRunDir(const McTake* take) {
    // Both a take without a run record and a record of another kind end up as null here.
    ActionLocalRunData* run = take->run() ? take->run()->asActionLocalData() : nullptr;
    if (!run)
        return QString();
    const QString runId = run->getRunId();
    if (runId.isEmpty())
        return QString();
    // Computed only: a row read must not make folders.
    return vorn::paths::localRunDirIn(take->takeDir(), runId);
}

// A session of one take closes editing on all of them. With session take A in LOADING, A gets
// enableRun false and the loading flag true; B keeps enableRun true, but the edit and update flags
// are false for both.
QHash<int, QVariant> McTakeListModel::computeActionTakeFlags(const McTake* take, const QString& sessionTakeId,
                                                             const QString& sessionStatus) {
    const bool loading = sessionStatus == SessionLoading;
    const bool running = sessionStatus == SessionRunning;
    const bool active = loading || running;

    bool valid = false;
    bool editedPoses = false;
    if (ActionLocalRunData* run = take->run() ? take->run()->asActionLocalData() : nullptr) {
        const QString runDir = localActionRunDir(take);
        // The path is tested first, so the tracking data check does not run for a record without a
        // run id.
        valid = !runDir.isEmpty() && run->checkValidTrackingData(runDir);
        if (valid) {
            // Looks only at the folder's own entries, hidden files included, and hasNext answers
            // at the first one without walking the rest. A missing folder counts as no edited
            // poses.
            QDirIterator it(runDir + QLatin1Char('/') + McRunSubDirNames::Pose2DTrackEdited,
                            QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            editedPoses = it.hasNext();
        }
    }
    // An empty session id matches no take, so without a session the two editor flags are false on
    // each row.
    const bool isSessionTake = !sessionTakeId.isEmpty() && sessionTakeId == take->getTakeId();
    const bool editable = !active && valid;
    return {
        {ActionTakeEnableRunRole, isSessionTake ? !active : true},
        {ActionTakeShowEditRole, editable},
        {ActionTakeEnableEditRole, editable},
        {ActionTakeShowUpdateRole, editable},
        {ActionTakeEnableUpdateRole, editable && editedPoses},
        {ActionTakeShowEditorLoadingRole, isSessionTake && loading},
        {ActionTakeShowEditorRunningRole, isSessionTake && running},
    };
}

QVariant McTakeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_takeIds.size())
        return {};
    const QString takeId = m_takeIds.at(index.row());
    // The catch turns a throw into an empty value for this one role. It matters for SettingsRole,
    // where getSettings throws for an unsupported take type while the other roles of the same row
    // still answer.
    try {
        McTake* take = m_lookup ? m_lookup->findTake(takeId) : nullptr;
        if (!take)
            throw std::runtime_error("no take with id " + takeId.toStdString() + " in the active project");
        // Creates the entry on the first read, which is why the map is mutable. It is a reference,
        // so the flags inserted below stay in the cache.
        QHash<int, QVariant>& extra = m_extraProps[takeId];
        const QHash<int, QVariant> flags = computeActionTakeFlags(take, m_sessionTakeId, m_sessionStatus);
        // The fresh flags overwrite what is stored, so a flag set through updateTakeExtraProps
        // lasts only until the next read.
        for (auto it = flags.begin(); it != flags.end(); ++it)
            extra.insert(it.key(), it.value());
        return roleValue(take, role, extra);
    } catch (const std::exception& e) {
        vorn::log::error("McTakeListModel: data: {}", e.what());
        return {};
    }
}

QVariant McTakeListModel::roleValue(McTake* take, int role, const QHash<int, QVariant>& extra) const {
    switch (role) {
    case TakeIdRole:
        return take->getTakeId();
    case TakeNameRole:
        return take->getTakeName();
    case TakeRole:
        return QVariant::fromValue(static_cast<QObject*>(take));
    case TakeTypeRole:
        return take->getTakeType();
    case SettingsRole:
        // Handed out as QObject*, so the reader gets the same variant type whichever settings
        // class the take type selects.
        return QVariant::fromValue(static_cast<QObject*>(take->getSettings()));
    case NumVideosRole:
        return take->getNumVideos();
    case DurationRole:
        return take->getVideoDuration();
    case RunStatusRole:
        return take->getRunStatus();
    case RunStatusMessageRole:
        return runStatusMessage(take->getRunStatus(),
                                take->runData() ? take->runData()->getProgressMsg() : QString());
    case RunProgressRole:
        return take->getRunProgress();
    case RunProgressMsgRole:
        return take->runData() ? take->runData()->getProgressMsg() : QString();
    case RunDirRole:
        return take->getRunDir();
    case RunDirUriRole:
        return QUrl::fromLocalFile(take->getRunDir()).toString();
    case VideosDirRole: {
        const QString dir = McVideoManager::Instance()->videosDir();
        // An empty folder stays an empty string instead of going through the URL conversion.
        return dir.isEmpty() ? QString() : QUrl::fromLocalFile(dir).toString();
    }
    case CreatedDateRole:
        return take->getCreatedDate();
    case RunStatusColorRole:
        return runStatusColor(take->getRunStatus());
    case LockHolderRole:
        // Gives an empty string when nothing was stored, where the default branch gives an invalid
        // variant.
        return extra.value(role, QString());
    default:
        // The seven action flags are answered here; data() has put them into extra just before.
        return extra.value(role);
    }
}

// An id can have several rows: addTake refuses duplicates, but resetTakesList takes its list as it
// is.
QList<int> McTakeListModel::rowsOf(const QString& takeId) const {
    QList<int> rows;
    for (int i = 0; i < m_takeIds.size(); ++i)
        if (m_takeIds.at(i) == takeId)
            rows << i;
    return rows;
}

void McTakeListModel::resetTakesList(const QStringList& takeIds) {
    beginResetModel();
    m_takeIds = takeIds;
    // Extra values of takes no longer listed are dropped with them.
    for (auto it = m_extraProps.begin(); it != m_extraProps.end();) {
        // erase already returns the next entry, so the iterator is advanced only when the entry is
        // kept.
        if (m_takeIds.contains(it.key()))
            ++it;
        else
            it = m_extraProps.erase(it);
    }
    endResetModel();
}

void McTakeListModel::addTake(const QString& takeId) {
    if (m_takeIds.contains(takeId)) {
        vorn::log::warning("McTakeListModel: addTake: takeId already exists: {}", takeId);
        return;
    }
    const int row = int(m_takeIds.size());
    // Must come before the list grows. With three takes the new row is 3, the old size.
    beginInsertRows(QModelIndex(), row, row);
    m_takeIds << takeId;
    endInsertRows();
}

void McTakeListModel::removeTake(const QString& takeId) {
    const QList<int> rows = rowsOf(takeId);
    if (rows.isEmpty()) {
        vorn::log::warning("McTakeListModel: removeTake: takeId not found: {}", takeId);
        return;
    }
    // Goes from the last row to the first so that the remaining numbers stay right: with rows 1
    // and 3, removing 1 first would move the other to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        beginRemoveRows(QModelIndex(), *it, *it);
        m_takeIds.removeAt(*it);
        endRemoveRows();
    }
    m_extraProps.remove(takeId);
}

void McTakeListModel::notifyTakePropsChanged(const QString& takeId) {
    const QList<int> rows = rowsOf(takeId);
    if (rows.isEmpty()) {
        vorn::log::warning("McTakeListModel: notifyTakePropsChanged: takeId not found: {}", takeId);
        return;
    }
    // The caller does not say what changed, so the whole role table is announced.
    const QList<int> roles = roleNames().keys();
    for (int row : rows)
        emit dataChanged(index(row), index(row), roles);
}

// Only roles that roleValue reads from the cache become visible this way. A value stored under
// "takeName" has no effect, since that role is answered from the take.
void McTakeListModel::updateTakeExtraProps(const QString& takeId, const QVariantMap& props) {
    // Keys are role numbers or role names.
    const QHash<int, QByteArray> names = roleNames();
    // Values are stored even when the take has no row; the notify at the end then only logs a
    // warning.
    QHash<int, QVariant>& extra = m_extraProps[takeId];
    for (auto it = props.begin(); it != props.end(); ++it) {
        bool isNumber = false;
        // "280" and "lockHolder" both reach LockHolderRole, as the enum starts at 257. A failed
        // conversion gives 0, not a negative number, so isNumber decides whether the key is looked
        // up as a name.
        int role = it.key().toInt(&isNumber);
        if (!isNumber)
            role = names.key(it.key().toUtf8(), -1);
        if (role < 0) {
            vorn::log::warning("McTakeListModel: updateTakeExtraProps: unknown role: {}", it.key());
            continue;
        }
        extra.insert(role, it.value());
    }
    notifyTakePropsChanged(takeId);
}

// Refreshes each row, not just the session take's, because an active session switches the edit
// flags of the others too, and the previous session take has to lose its own.
void McTakeListModel::updateZorozEditSession(const QString& takeId, const QString& status) {
    m_sessionTakeId = takeId;
    m_sessionStatus = status;
    // The session is stored before this return, so rows added later still see it; with no rows
    // there is no valid index range to announce.
    if (m_takeIds.isEmpty())
        return;
    emit dataChanged(index(0), index(int(m_takeIds.size()) - 1), roleNames().keys());
}

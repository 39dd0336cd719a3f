#pragma once
// The takes of the open project, one row each, with everything a take row of the takes screen shows.
// Rows hold take ids only; each read finds the take in the active project again (through the lookup it
// is given; without one no take is found), so a row never shows a stale object.

#include "TakeLookup.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

class McTake;

class McTakeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum McTakeRole {
        TakeIdRole = Qt::UserRole + 1,
        TakeNameRole,
        TakeRole,
        TakeTypeRole,
        SettingsRole,
        NumVideosRole,
        DurationRole,
        RunStatusRole,
        RunStatusMessageRole,
        RunProgressRole,
        RunProgressMsgRole,
        RunDirRole,
        RunDirUriRole,
        VideosDirRole,
        CreatedDateRole,
        RunStatusColorRole,
        ActionTakeEnableRunRole,
        ActionTakeShowEditorLoadingRole,
        ActionTakeShowEditorRunningRole,
        ActionTakeShowEditRole,
        ActionTakeShowUpdateRole,
        ActionTakeEnableEditRole,
        ActionTakeEnableUpdateRole,
        // Who holds the take's lock when another process works on it ("" otherwise).
        LockHolderRole,
    };
    Q_ENUM(McTakeRole)

    // The editor session states the flags look at.
    static inline const QString SessionLoading = QStringLiteral("LOADING");
    static inline const QString SessionRunning = QStringLiteral("RUNNING");

    static McTakeListModel* Instance();
    explicit McTakeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void resetTakesList(const QStringList& takeIds);
    void addTake(const QString& takeId);
    void removeTake(const QString& takeId);
    void notifyTakePropsChanged(const QString& takeId);
    void updateTakeExtraProps(const QString& takeId, const QVariantMap& props);
    void updateZorozEditSession(const QString& takeId, const QString& status);

    QStringList takeIds() const { return m_takeIds; }
    // Where the rows' takes are found; null finds none. Not owned.
    void setTakeLookup(const TakeLookup* lookup) { m_lookup = lookup; }
    const TakeLookup* takeLookup() const { return m_lookup; }
    QString editSessionTakeId() const { return m_sessionTakeId; }
    QString editSessionStatus() const { return m_sessionStatus; }

    // The colour and the message of a run status ("gray" / "Not Started" for any unlisted status).
    static QString runStatusColor(const QString& status);
    static QString runStatusMessage(const QString& status, const QString& progressMsg);
    // The address the failed-run message names: the setting "support/email", or the default.
    static QString supportContact();
    static inline const QString DefaultSupportContact = QStringLiteral("support@vornia.app");

    // The seven action-take flags of a take, by role number, for the given editor session. Looks into
    // the take's local run folder; creates nothing.
    static QHash<int, QVariant> computeActionTakeFlags(const McTake* take, const QString& sessionTakeId,
                                                       const QString& sessionStatus);
    // The local run folder of the take's latest run ("" when the record is not a local action run); the
    // path only, nothing is created.
    static QString localActionRunDir(const McTake* take);

private:
    QList<int> rowsOf(const QString& takeId) const;
    QVariant roleValue(McTake* take, int role, const QHash<int, QVariant>& extra) const;

    QStringList m_takeIds;
    // Per take: role -> value. The flags are recomputed into it on every read.
    mutable QHash<QString, QHash<int, QVariant>> m_extraProps;
    QString m_sessionTakeId;
    QString m_sessionStatus;
    const TakeLookup* m_lookup = nullptr;
};

#pragma once
// The one front through which QML starts, stops and checks processing runs. Every call goes to the runs
// manager of the active project's run mode (cloud for a "Cloud" project, local otherwise, also with no
// project), and every status report of either comes back through here, is stored in the take's run
// record and is then passed on.

#include "McCalibSet.h"

#include "IMcTakeJobsManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class McTake;

class McTakeRunsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool serviceIsAvailable READ getServiceIsAvailable NOTIFY serviceIsAvailableChanged)
    // Why the service is off; it changes while the availability stays (a sign-out that ends), hence a
    // property of its own for bindings.
    Q_PROPERTY(QString serviceWarningMessage READ getServiceWarningMessage NOTIFY serviceIsAvailableChanged)

public:
    static McTakeRunsManager* Instance();
    // Without managers of their own the two kinds are the unavailable ones; the runs manager takes
    // ownership of those it is given.
    explicit McTakeRunsManager(QObject* parent = nullptr, IMcTakeJobsManager* localManager = nullptr,
                               IMcTakeJobsManager* cloudManager = nullptr);

    IMcTakeJobsManager* localManager() const { return m_local; }
    IMcTakeJobsManager* cloudManager() const { return m_cloud; }

    bool getServiceIsAvailable() const;
    Q_INVOKABLE QString getServiceWarningMessage() const;
    Q_INVOKABLE bool hasActiveTakes() const;
    Q_INVOKABLE QVariantList getIncompleteTakes() const;
    Q_INVOKABLE void refreshTakeRun(const QString& takeId);
    Q_INVOKABLE QString getTakeProcessWarningMessage(const QString& takeId) const;
    Q_INVOKABLE QVariantMap isTakeValidForProcessing(const QString& takeId) const;
    Q_INVOKABLE QVariantMap checkTakesValidForProcessing(const QVariantList& takes) const;
    Q_INVOKABLE void processTakes(const QVariantList& takes);
    Q_INVOKABLE void processTake(McTake* take);
    Q_INVOKABLE void abortTakeRun(const QString& takeId);

    void initialize();
    void onInitActiveProject();
    void onCloseActiveProject() {}
    void abortAllTakes();
    void handleAppQuit();
    bool isCloudRunMode() const;

    // From the takes in project order: those not completed; of these the first calibration take and
    // every action take, calibration first; then without the queued and running ones.
    static QList<McTake*> selectIncompleteTakes(const QList<McTake*>& takes);

signals:
    void takeRunStatusChanged(const QString& takeId, const QString& status, int progress, const QString& msg);
    void extrinsicCalibRunCompleted(const QString& runDir, McCalibSet* calibSet);
    void actionRunCompleted(const QString& takeId, const QString& runDir);
    void serviceIsAvailableChanged();

private:
    IMcTakeJobsManager* modeManager() const;
    void connectManager(IMcTakeJobsManager* manager);
    void onTakeRunStatusChanged(const QString& takeId, const QString& status, int progress,
                                const QString& msg);
    static QList<McTake*> takesFromVariants(const QVariantList& takes);
    // The takes whose lock this process has or now takes; a take another process works on is left out
    // (logged). Each kept take holds its lock until its run ends.
    QList<McTake*> lockForRun(const QList<McTake*>& takes);
    void releaseRunLock(const QString& takeId);

    IMcTakeJobsManager* m_local;
    IMcTakeJobsManager* m_cloud;
    QHash<QString, QString> m_runLocks; // take id -> take folder, for takes queued or running from here
};

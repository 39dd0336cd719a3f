#pragma once
// What a runs manager (local or cloud) offers the runs front: start, stop and check runs of takes, and
// report their progress. McTakeRunsManager sends every call to the manager of the active project's run
// mode and relays every signal.

#include "McCalibSet.h"
#include "ValidTakeResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class McProject;
class McTake;

class IMcTakeJobsManager : public QObject {
    Q_OBJECT
public:
    explicit IMcTakeJobsManager(QObject* parent = nullptr);

    // Stores both and signals, also when nothing changed.
    void setServiceIsAvailable(bool isAvailable, const QString& warningMsg = QString());
    bool getServiceIsAvailable() const { return m_serviceIsAvailable; }
    QString getWarningMessage() const { return m_warningMessage; }

    // Connect to the services the manager depends on and set the first service state (once, at start).
    virtual void initialize() = 0;
    // A project has been opened: restore the takes' run states and set the service state.
    virtual void reload() = 0;
    virtual void processTakes(const QList<McTake*>& takes) = 0;
    virtual void abortAllTakes() = 0;
    // Stops every job without changing the takes' run status (application exit, service lost).
    virtual void exitAllTakeJobs() = 0;
    virtual void abortTake(const QString& takeId) = 0;
    virtual QStringList getRunningTakeIds() const = 0;
    virtual bool hasActiveTakes() const = 0;
    virtual void refreshTakeJobsOutputs(const QList<McTake*>& takes) = 0;
    virtual bool isJobRunning(const QString& takeId) const = 0;
    // Invalid, with the warning message, while the service is not available.
    virtual ValidTakeResult isTakeValidForProcessing(McTake* take) const = 0;
    // Returns when the takes may run together; throws (VornError or another error) when not.
    virtual void checkTakesValidForProcessing(const QList<McTake*>& takes) const = 0;

signals:
    void takeRunStatusChanged(const QString& takeId, const QString& status, int progress, const QString& msg);
    void extrinsicCalibRunCompleted(const QString& runDir, McCalibSet* calibSet);
    void actionRunCompleted(const QString& takeId, const QString& runDir);
    void serviceIsAvailableChanged();

protected:
    // What both kinds of manager share.
    // The project whose takes the manager runs: the active one.
    McProject* project() const;
    static bool isCalibTake(const McTake* take);
    static bool isActionTake(const McTake* take);
    // When the take was queued (seconds since the epoch; 0 without a record).
    static double queuedTime(const McTake* take);
    // The check of one take: invalid with the warning while the service is not available, without a
    // project, with the job kind's McTakeRunCheckError for a calibration or action take, and with
    // otherTypeText followed by the take's type for any other take.
    using TakeCheck = void (*)(const McTake* take, const McProject* project);
    ValidTakeResult checkTakeForRun(McTake* take, TakeCheck calibCheck, TakeCheck actionCheck,
                                    const QString& otherTypeText) const;

private:
    bool m_serviceIsAvailable = false;
    QString m_warningMessage;
};

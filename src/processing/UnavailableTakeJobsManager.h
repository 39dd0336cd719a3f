#pragma once
// A runs manager for a kind of processing that this build cannot do yet. It is never available, says
// why in its warning message, refuses every take with that message, and never starts, finishes or
// reports anything it did not do.

#include "IMcTakeJobsManager.h"

class UnavailableTakeJobsManager : public IMcTakeJobsManager {
    Q_OBJECT
public:
    // kind: "Local" or "Cloud", for the log.
    UnavailableTakeJobsManager(const QString& kind, const QString& warningMsg, QObject* parent = nullptr);

    static QString localWarningMessage();
    static QString cloudWarningMessage();

    void initialize() override;
    void reload() override;
    void processTakes(const QList<McTake*>& takes) override;
    void abortAllTakes() override {}
    void exitAllTakeJobs() override {}
    void abortTake(const QString& takeId) override;
    QStringList getRunningTakeIds() const override { return {}; }
    bool hasActiveTakes() const override { return false; }
    void refreshTakeJobsOutputs(const QList<McTake*>& takes) override;
    bool isJobRunning(const QString&) const override { return false; }
    ValidTakeResult isTakeValidForProcessing(McTake* take) const override;
    // Throws McTakeRunCheckError with the warning message.
    void checkTakesValidForProcessing(const QList<McTake*>& takes) const override;

private:
    QString m_kind;
    QString m_warning;
};

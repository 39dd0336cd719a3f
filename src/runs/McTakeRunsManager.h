#pragma once
// The runs manager as the project manager and the shutdown see it: the relay of run status changes and
// finished runs, and the project open, close and quit notifications. The job managers behind it (local
// and cloud) and its QML surface are added where the runs are processed; until then no run is ever
// started, so none finishes.

#include "McCalibSet.h"

#include <QObject>
#include <QString>

class McTakeRunsManager : public QObject {
    Q_OBJECT
public:
    static McTakeRunsManager* Instance();

    void initialize();
    void onInitActiveProject();
    void onCloseActiveProject();
    void handleAppQuit();

signals:
    void takeRunStatusChanged(const QString& takeId, const QString& status, int progress, const QString& msg);
    void extrinsicCalibRunCompleted(const QString& runDir, McCalibSet* calibSet);
    void actionRunCompleted(const QString& takeId, const QString& runDir);
    void serviceIsAvailableChanged();

private:
    explicit McTakeRunsManager(QObject* parent);
};

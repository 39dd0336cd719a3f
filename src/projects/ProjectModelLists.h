#pragma once
// The motion-capture models and rigs a project offers, computed on the thread pool and kept until asked
// for afresh. The tasks' callbacks run on this object (a child of the project), so that they die with
// it; the number of tasks still out tells the owner when nothing refers to it any more.

#include "McRig.h"
#include "McZorozModel.h"

#include <QList>
#include <QObject>

class ProjectModelLists : public QObject {
    Q_OBJECT
public:
    ProjectModelLists(bool cloudMode, QObject* parent);

    // What a project of this run mode offers (what the tasks compute); a cloud project's models come
    // from the cloud service, which does not answer here (throws).
    static QList<McZorozModel> listZorozModels(bool cloudMode);
    static QList<McRig> listRigs(bool cloudMode);

    QList<McZorozModel> zorozModels() const { return m_zorozModels; }
    QList<McRig> rigs() const { return m_rigs; }
    // Signals at once from what is kept, else starts the task (ignoreCache: always starts it).
    void retrieveZorozModels(bool ignoreCache);
    void retrieveRigs(bool ignoreCache);
    int tasksInFlight() const { return m_tasksInFlight; }

signals:
    void zorozModelsUpdated();
    void rigsUpdated();
    // The last task out has ended.
    void idle();

private:
    void taskStarted() { ++m_tasksInFlight; }
    void taskEnded();

    bool m_cloudMode;
    QList<McZorozModel> m_zorozModels;
    QList<McRig> m_rigs;
    bool m_zorozModelsFilled = false;
    bool m_rigsFilled = false;
    int m_tasksInFlight = 0;
};

#pragma once
// The motion-capture models and rigs a project offers, computed on the thread pool and kept until asked
// for afresh. The tasks' callbacks run on this object (a child of the project), so that they die with
// it; the number of tasks still out tells the owner when nothing refers to it any more.

#include "McProjectServices.h"
#include "McRig.h"
#include "McZorozModel.h"

#include <QList>
#include <QObject>

class ProjectModelLists : public QObject {
    Q_OBJECT
public:
    // account: the cloud service a cloud project asks (null: no cloud service).
    ProjectModelLists(bool cloudMode, const McCloudAccount* account, QObject* parent);
    ProjectModelLists(bool cloudMode, QObject* parent)
        : ProjectModelLists(cloudMode, nullptr, parent) {}

    // Cloud models the application does not offer.
    static const QStringList& HiddenCloudModels();
    // What a project of this run mode offers (what the tasks compute). A cloud project asks the
    // account: without one its models fail (throws) and no rigs are listed.
    static QList<McZorozModel> listZorozModels(bool cloudMode, const McCloudAccount* account = nullptr);
    static QList<McRig> listRigs(bool cloudMode, const McCloudAccount* account = nullptr);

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
    const McCloudAccount* m_account;
    QList<McZorozModel> m_zorozModels;
    QList<McRig> m_rigs;
    bool m_zorozModelsFilled = false;
    bool m_rigsFilled = false;
    int m_tasksInFlight = 0;
};

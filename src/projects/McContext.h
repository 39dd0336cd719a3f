#pragma once
// Who is the active project. Exactly one project is active at a time, or none.

#include <QObject>
#include <QPointer>

class McProject;

class McContext : public QObject {
    Q_OBJECT
public:
    static McContext* Instance();

    McProject* getProject() const;
    McProject* activeProject() const { return getProject(); }
    // Stores the project and signals, when it is a different object from the current one.
    void updateActiveProject(McProject* project);
    void setActiveProject(McProject* project) { updateActiveProject(project); }

signals:
    void activeProjectChanged();

private:
    explicit McContext(QObject* parent);
    McProject* m_project = nullptr;
};

#pragma once
// Application-level state and questions for QML: versions, platform, projects (filled in by the
// project management).

#include <QObject>
#include <QString>

class McAppManager : public QObject {
    Q_OBJECT
public:
    static McAppManager* Instance();

    Q_INVOKABLE QString getAppVersion() const;
    // The name the window title and the about dialog use.
    Q_INVOKABLE QString getVersion() const { return getAppVersion(); }
    Q_INVOKABLE QString getEngineVersion() const;
    Q_INVOKABLE bool isDevCloudApi() const;

private:
    explicit McAppManager(QObject* parent);
};

#pragma once
// What local processing needs to know of the inference-engine generation: whether it runs, whether it
// has finished and how. The generator's manager implements it; the local runs manager is given it at
// start-up and follows `started` and `finished`.

#include <QObject>
#include <QString>

class ModelGenState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool getRunning() const = 0;
    virtual bool getFinished() const = 0;
    virtual bool getError() const = 0;
    virtual QString getErrorMessage() const = 0;

signals:
    void started();
    void finished();
};

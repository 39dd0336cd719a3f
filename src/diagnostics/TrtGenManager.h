#pragma once
// Starts and stops the inference-engine generation, as QML and the local runs see it. The generator is
// part of local processing, which is not installed yet: start() ends at once with an error (never with
// a finished generation), and the log says once that it is not available yet.

#include "UnavailableNotice.h"

#include <QObject>
#include <QString>

class TrtGenManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ getRunning)

public:
    static TrtGenManager* Instance();
    explicit TrtGenManager(QObject* parent = nullptr);

    static QString notAvailableMessage();

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop() {}

    bool getFinished() const { return false; }
    bool getRunning() const { return false; }
    bool getError() const { return m_error; }
    QString getErrorMessage() const { return m_errorMessage; }

signals:
    void started();
    void progress(int percent);
    void error(const QString& message);
    void finished();

private:
    bool m_error = false;
    QString m_errorMessage;
    vorn::UnavailableNotice m_notice{"The inference-engine generator (TrtGenManager)"};
};

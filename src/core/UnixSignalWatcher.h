#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread, so that the process closes in order
// (a terminal's Ctrl+C, a session ending) instead of dying mid-write.

#include <QObject>

class QSocketNotifier;

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

#pragma once
// One run of the external 2D-track editor on a take's local run folder. The editor reports its status
// as text lines ("LOADING", "RUNNING", "FAILED", "FINISHED") on a pipe whose write end it inherits; the
// read end is watched by a socket notifier in the GUI thread. A session is used once.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QSocketNotifier;

struct SessionParams {
    QString runDataDir; // the local run folder of the take's current run
};

class McZorozEditSession : public QObject {
    Q_OBJECT
public:
    McZorozEditSession(const QString& projectId, const QString& takeId, QObject* parent = nullptr);
    ~McZorozEditSession() override;

    void startProcess(const SessionParams& params);
    QString getTakeId() const { return m_takeId; }
    QString getStatus() const { return m_status; }
    QString getErroMessage() const { return m_errorMessage; }

    // The owner lets go of the session: it deletes itself once its editor has ended (at once when none
    // runs), so that an editor that reported "FINISHED" is not killed while it exits.
    void deleteWhenEnded();

    // The program and the arguments the editor is started with (developer mode included).
    struct Command {
        QString program;
        QStringList args;
        bool devMode = false;
        QString pythonPath; // developer mode: the module search path for the child
    };
    static Command editorCommand(const QStringList& editorArgs);

signals:
    void sessionStatusChanged(const QString& takeId, const QString& status);

private:
    void readPipeMessages();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessErrorOccurred(QProcess::ProcessError error);
    void cleanup();
    void setStatus(const QString& status);
    void applyLine(const QByteArray& line);
    // Reads what the pipe holds; false at the end of the stream or on a read error.
    bool readOnce();
    void closeWriteEnd();

    QString m_projectId;
    QString m_takeId;
    QString m_status;
    QProcess* m_process = nullptr;
    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
    QString m_errorMessage;
    bool m_deleteWhenEnded = false;
};

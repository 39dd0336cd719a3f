#pragma once
// The diagnosis archive that a user sends to support: the run data of the project (or of one take), the
// application logs, optionally the take's videos, the installation's INI files and four generated JSON
// entries describing the machine, the engine's files and the project. Built on the global thread pool;
// reports through DiagnosisGenSignals only.

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The worker's signal carrier; it lives on the GUI thread, so receivers get the signals queued there.
class DiagnosisGenSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void progressUpdated(const QString& status, int progress, const QString& message);
    void completed(bool success, const QString& filePath, const QString& error);
};

class DiagnosisGenWorker : public QRunnable {
public:
    // Built on the GUI thread: the names, ids and paths of the active project (and of the take, when a
    // take id is given) are copied here, so that run() never reads a GUI object from the pool.
    // A null or empty take id stands for the whole project.
    DiagnosisGenWorker(const QString& projectId, const QString& takeId, bool withVideos,
                       const QString& outputDir, DiagnosisGenSignals* signalsObject);

    void run() override;

    // The run-data filter: the file's own folder is one of the kept folders, or its extension is one of
    // the kept ones (letter case as written).
    static bool keepRunFile(const QString& filePath);

private:
    struct Entry {
        QString path; // on disk
        QString name; // in the archive
    };
    void build();
    QString outputFolder() const;
    void progress(const QString& status, int value, const QString& message) const;

    QString m_projectId;
    QString m_takeId;
    bool m_withVideos;
    QString m_outputDir;
    DiagnosisGenSignals* m_signals;

    // Copied on construction.
    bool m_hasProject = false;
    QString m_projectName;
    QString m_cameraModel;
    QString m_projectDir;
    bool m_takeFound = false;
    QString m_takeName;
    QString m_takeDir;
    QStringList m_videoPaths;
    QVariantMap m_takeInfo; // the take's part of "diagnostic_info.bin"
};

#pragma once
// Folder import (`mcImportTakesBackend`): scans a folder into candidate takes on the thread pool, shows
// the valid and the invalid ones, and imports chosen candidates as project takes in a thread-pool task
// whose every step on the project, its takes and the list models is handed to the GUI thread.

#include "McPreviewTake.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

class McTakeVideo;

class McImportTakeModel;
class McVideosModel;

class McImportTakesBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList takeNames READ getTakeNames NOTIFY takeNamesChanged)
    Q_PROPERTY(QObject* takeVideosModel READ takeVideosModelObject CONSTANT)
    Q_PROPERTY(QObject* validTakesModel READ validTakesModelObject CONSTANT)
    Q_PROPERTY(QObject* invalidTakesModel READ invalidTakesModelObject CONSTANT)
    Q_PROPERTY(bool isTakesListing READ getIsTakesListing NOTIFY isTakeListingChanged)
    Q_PROPERTY(int numFreeTakes READ getNumFreeTakes NOTIFY numFreeTakesChanged)

public:
    static inline const QString StateStarted = QStringLiteral("STARTED");
    static inline const QString StateRunning = QStringLiteral("RUNNING");
    static inline const QString StateFailed = QStringLiteral("FAILED");
    static inline const QString StateFinished = QStringLiteral("FINISHED");

    static McImportTakesBackend* Instance();
    // The application uses Instance(); tests may make backends of their own.
    explicit McImportTakesBackend(QObject* parent = nullptr);
    ~McImportTakesBackend() override;

    QStringList getTakeNames() const;
    bool getIsTakesListing() const { return m_isListing; }
    int getNumFreeTakes() const;
    McImportTakeModel* validTakesModel() const { return m_validModel; }
    McImportTakeModel* invalidTakesModel() const { return m_invalidModel; }
    McVideosModel* takeVideosModel() const { return m_videosModel; }
    QString rootFolder() const { return m_rootFolder; }
    QList<McPreviewTakePtr> previewTakes() const { return m_takes; }
    McPreviewTakePtr previewTake(const QString& takeName) const;
    bool isImportRunning() const { return m_isImportRunning; }
    // Threads that parse the files of one scan (one per core unless set).
    void setParseThreads(int threads) { m_parseThreads = threads; }

    // Scans a folder (a local path; a "file:" URL is accepted too) for candidate takes.
    Q_INVOKABLE void buildPreviewTakesList(const QString& folder);
    Q_INVOKABLE void importTakes(const QStringList& takeNames);
    Q_INVOKABLE void removeTake(const QString& takeName);
    Q_INVOKABLE void setSelectedTake(const QString& takeName);

signals:
    void takesImportProgressChanged(const QString& state, int progress, const QString& message);
    void isTakeListingChanged();
    void numFreeTakesChanged();
    void takeNamesChanged();
    // A scan that failed or found no video file: the logged message, for the user.
    void takesListingFailed(const QString& message);

private:
    QObject* takeVideosModelObject() const;
    QObject* validTakesModelObject() const;
    QObject* invalidTakesModelObject() const;
    void reset();
    void onPreviewTakesBuilt(const QList<McPreviewTakePtr>& takes);
    void onListingFinished();
    void onImportFinished();
    // What the import task needs of a selected candidate, copied on the GUI thread.
    struct SelectedTake {
        McPreviewTakePtr take;
        QString takeName;
        QList<ParsedVideoMeta> videoMetas;
    };
    // The import task's body (pool thread), in its steps.
    void runImport(const QStringList& takeNames);
    QList<SelectedTake> selectTakes(const QStringList& takeNames) const;
    // Throws when the files that will really be copied do not fit on the disk.
    static void checkDiskSpace(const QList<SelectedTake>& selected);
    void importTake(const SelectedTake& s, double takeStep);
    // The take's videos by camera id: each the project's own or copied in; missing ones failed.
    QMap<QString, McTakeVideo*> importTakeVideos(const SelectedTake& s, double takeStep);
    // The project's new take for the candidate (on the GUI thread); its id, empty when it failed.
    QString createImportedTake(const SelectedTake& s);
    void addVideosToTake(const QString& takeId, const QMap<QString, McTakeVideo*>& videos, double takeStep);
    // Adds step to the counter (capped at 95 until "FINISHED") and reports the counter, emitted on the
    // GUI thread in the order reported.
    void reportProgress(const QString& state, double step, const QString& message);

    QString m_rootFolder;
    QList<McPreviewTakePtr> m_takes; // in the order found
    McImportTakeModel* m_validModel;
    McImportTakeModel* m_invalidModel;
    McVideosModel* m_videosModel;
    bool m_isListing = false;
    bool m_isImportRunning = false;
    int m_parseThreads = 0;
    mutable std::mutex m_progressMutex;
    double m_progress = 0;
};

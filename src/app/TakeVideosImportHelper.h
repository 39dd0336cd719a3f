#pragma once
// One import of video files into a take of the active project, run as a thread-pool task. Every step
// that touches the take, the video manager or a list model is handed to the GUI thread; the progress
// always ends with "COMPLETED", whatever happened.

#include "ParsedVideoMeta.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class McProject;
class McTakeVideo;
class McProjectManager;

class TakeVideosImportHelper : public QObject {
    Q_OBJECT
public:
    // A child of the manager; it deletes itself when the task has finished.
    TakeVideosImportHelper(McProjectManager* manager, McProject* project, const QString& takeId,
                           const QStringList& videoPaths);

    void start();

private:
    void run(); // on the pool thread
    void importAll();
    // The steps of one file; each refusal throws with the words the user sees.
    void checkDiskSpace() const;
    ParsedVideoMeta parseVideoFile(const QString& path, const QString& videoName) const;
    void checkFitsTake(const ParsedVideoMeta& meta, const QString& path) const;
    void addToTake(const QString& cameraId, McTakeVideo* video) const;

    McProjectManager* const m_manager; // the parent: it outlives the task
    QPointer<McProject> m_project;
    const QString m_takeId;
    const QStringList m_paths;
    // Read on the GUI thread at the start: the task never touches the project object itself.
    const QString m_cameraType;
    const int m_cameraNumber;
};

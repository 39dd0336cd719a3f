#pragma once
// Builds the candidate takes of a folder: finds the video files below it, parses each for the project
// (in parallel on a pool of the scan's own), groups them by take name and checks every group against
// the project's camera set-up. Works on copies of the project's settings, so it runs on any thread.

#include "McPreviewTake.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CameraModel;

struct PreviewScanSettings {
    std::shared_ptr<const CameraModel> cameraModel; // may be null: no resolution rule
    int numberOfCameras = 0;
};

class PreviewTakesScanner {
public:
    // Every file below folder, at any depth, with one of the import extensions in any letter case; each
    // file once (links to one file count once), sorted by path so that every scan lists the same order.
    static QStringList collectVideoFiles(const QString& folder);
    static bool hasImportExtension(const QString& path);

    // The parse results in the order of the files. threads <= 1 parses one file after another on the
    // calling thread; otherwise a pool of that many threads, owned by this call, does the work while the
    // caller waits (the caller's own pool is never asked for more threads).
    static QList<ParsedVideoMeta> parseFiles(const QStringList& files, const PreviewScanSettings& settings,
                                             int threads);

    // Groups by take name in the order found and runs the six checks on every group.
    static QList<McPreviewTakePtr> groupAndCheck(const QList<ParsedVideoMeta>& metas, int numberOfCameras);
    static void checkPreviewTake(McPreviewTake& take, int numberOfCameras);

    // The whole scan. Throws VornError when the folder is not a readable folder.
    static QList<McPreviewTakePtr> build(const QString& folder, const PreviewScanSettings& settings,
                                         int threads);

    // The thread count a scan uses: one per core.
    static int defaultThreads();
};

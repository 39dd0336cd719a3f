/*
 * Turns a folder of videos into checked candidate takes. build is the whole path: it tests the
 * folder, then passes the file list through parsing into groupAndCheck. Only the parsing may use
 * several threads; grouping starts after the last parse has ended, so the takes are made on the
 * calling thread alone. No state outlives a call, as each method gets what it needs through its
 * arguments. A bad video or take is reported inside the result, while an unusable folder is thrown
 * as a VornError.
 */
#include "PreviewTakesScanner.h"

#include "CameraModel.h"
#include "FileUrls.h"
#include "Log.h"
#include "PyRepr.h"
#include "VideoFileParser.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {

ParsedVideoMeta parseOne(const QString& path, const PreviewScanSettings& settings) {
    // The same rule as the project's own parse: no camera-number rule without a known camera count.
    std::optional<int> numberOfCameras;
    // A count of 0, the default in PreviewScanSettings, or a negative one leaves the optional
    // empty.
    if (settings.numberOfCameras > 0)
        numberOfCameras = settings.numberOfCameras;
    return VideoFileParser::parseForProject(path, settings.cameraModel.get(), numberOfCameras);
}

} // namespace

bool PreviewTakesScanner::hasImportExtension(const QString& path) {
    return vorn::isVideo(path);
}

QStringList PreviewTakesScanner::collectVideoFiles(const QString& folder) {
    QStringList found;
    // Linked folders are not followed: a link back up the tree would never end.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (hasImportExtension(path))
            found << QFileInfo(path).absoluteFilePath();
    }
    // Sorted before duplicates are dropped, so that the name kept for a file is the same on every scan.
    std::sort(found.begin(), found.end());
    QStringList files;
    QSet<QString> seen;
    for (const QString& path : found) {
        // The canonical path has its links resolved, so it serves as the file's identity. With a
        // video /v/a.mp4 and a link /v/b.mp4 to it, both give /v/a.mp4: the first is listed and
        // the second dropped. What is listed is the path as found, not the canonical one.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) // a dangling link, or a file already listed
            continue;
        seen.insert(canonical);
        files << path;
    }
    return files;
}

QList<ParsedVideoMeta> PreviewTakesScanner::parseFiles(const QStringList& files,
                                                       const PreviewScanSettings& settings, int threads) {
    std::vector<ParsedVideoMeta> results;
    results.reserve(files.size());
    // Each slot is filled before parsing starts: ParsedVideoMeta cannot be made without a path,
    // and the jobs below assign by index, which needs the element to be there.
    for (const QString& f : files)
        results.emplace_back(f);
    if (threads <= 1 || files.size() < 2) {
        for (size_t i = 0; i < results.size(); ++i)
            results[i] = parseOne(files.at(qsizetype(i)), settings);
    } else {
        QThreadPool pool;
        // More threads than files would find no work: 8 allowed threads and 3 files give a pool of
        // 3.
        pool.setMaxThreadCount(std::min(threads, int(files.size())));
        for (size_t i = 0; i < results.size(); ++i) {
            // Each job writes only its own slot; the vector is not resized while they run.
            pool.start([&results, &files, &settings, i] {
                results[i] = parseOne(files.at(qsizetype(i)), settings);
            });
        }
        // The jobs hold references to results, files and settings, so they must have ended before
        // the results are read and those references go out of scope.
        pool.waitForDone();
    }
    return QList<ParsedVideoMeta>(results.begin(), results.end());
}

// The checks stop at the first failure, so errorMsg names one problem even when several apply.
// Their order matters, since the later ones compare the videos with each other and rely on the
// earlier ones having passed.
void PreviewTakesScanner::checkPreviewTake(McPreviewTake& take, int numberOfCameras) {
    auto fail = [&take](const QString& message) {
        take.isValid = false;
        take.errorMsg = message;
    };
    // The verdict starts afresh, so a take that is checked again does not keep an earlier failure.
    take.isValid = true;
    take.errorMsg.clear();
    const QList<ParsedVideoMeta>& metas = take.videoMetas;
    if (take.takeName == McPreviewTake::NoNameFound) {
        fail(QStringLiteral("Take name not found"));
        return;
    }
    if (take.getNumVideos() != numberOfCameras) {
        fail(QStringLiteral("Number of videos in the Take does not match the project setting.(Expected %1 "
                            "cameras, found %2)")
                 .arg(numberOfCameras)
                 .arg(take.getNumVideos()));
        return;
    }
    auto any = [&metas](auto pred) { return std::any_of(metas.begin(), metas.end(), pred); };
    // Asked before the general test below: a video with this error is also not isValid(), and
    // would otherwise get the less exact message.
    if (any([](const ParsedVideoMeta& m) { return m.errorCode == ParsingError::CameraIdInvalid; })) {
        fail(QStringLiteral("Camera ID number is invalid"));
        return;
    }
    if (any([](const ParsedVideoMeta& m) { return !m.isValid(); })) {
        fail(QStringLiteral("Invalid video files"));
        return;
    }
    // first() and the dereferenced minimum and maximum below need at least one video.
    if (metas.isEmpty())
        return;
    // Comparing with the first video is enough: if all equal it, they equal each other.
    const QSize size = metas.first().videoSize();
    if (any([&size](const ParsedVideoMeta& m) { return m.videoSize() != size; })) {
        fail(QStringLiteral("Video files have different resolutions"));
        return;
    }
    const auto [minIt, maxIt] =
        std::minmax_element(metas.begin(), metas.end(),
                            [](const ParsedVideoMeta& a, const ParsedVideoMeta& b) { return a.fps < b.fps; });
    const double fpsGap = maxIt->fps - minIt->fps;
    // Negated so that a gap that is not a number fails too. 29.97 and 30 fps differ by 0.03 and
    // pass; 29 and 30 differ by exactly 1 and fail.
    if (!(fpsGap < 1.0)) {
        const QString gapText = QString::fromStdString(vorn::errors::pyRepr(vorn::errors::Info(fpsGap)));
        fail(QStringLiteral("Video framerate inconsistent with others. The fps difference %1 is more than 1")
                 .arg(gapText));
    }
}

QList<McPreviewTakePtr> PreviewTakesScanner::groupAndCheck(const QList<ParsedVideoMeta>& metas,
                                                           int numberOfCameras) {
    QList<McPreviewTakePtr> takes;
    QHash<QString, qsizetype> index;
    for (const ParsedVideoMeta& meta : metas) {
        // Files without a take name share one key, so they gather in a single take, which
        // checkPreviewTake then rejects by that name.
        const QString key =
            meta.errorCode == ParsingError::TakeNameNotFound ? McPreviewTake::NoNameFound : meta.takeName;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            auto take = std::make_shared<McPreviewTake>();
            take->takeName = key;
            // The first file of a group decides the take's type; later files do not change it.
            take->takeType = meta.takeType;
            // The size before the append is the position the new take is about to get, so the
            // insert has to come first.
            found = index.insert(key, takes.size());
            takes << take;
        }
        takes.at(*found)->videoMetas << meta;
    }
    // Runs only once the groups are complete, because the video count and the comparisons need all
    // files of a take.
    for (const McPreviewTakePtr& take : takes)
        checkPreviewTake(*take, numberOfCameras);
    return takes;
}

QList<McPreviewTakePtr> PreviewTakesScanner::build(const QString& folder, const PreviewScanSettings& settings,
                                                   int threads) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable()) {
        const QString message = QStringLiteral("Import folder is not a readable folder: %1").arg(folder);
        throw vorn::errors::VornError(vorn::errors::VnDesktopErrorCode::VN_080_010_0999(),
                                      vorn::errors::Info(), message.toStdString());
    }
    const QStringList files = collectVideoFiles(folder);
    vorn::log::info("Found {} video files in {}", int(files.size()), folder);
    return groupAndCheck(parseFiles(files, settings, threads), settings.numberOfCameras);
}

int PreviewTakesScanner::defaultThreads() {
    return std::max(1, QThread::idealThreadCount());
}

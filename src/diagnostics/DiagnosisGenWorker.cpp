/*
 * Packs files from disk and a few generated JSON texts into one zip archive, in two stages on two
 * threads. The constructor copies the project's and take's data into members; run() later calls
 * build(), which works from those copies. build() picks an archive name, collects the entry list,
 * registers the entries with a ZipWriter and closes it, and libzip reads and writes the bulk of
 * the data only in that close. A std::exception on the way ends in run() as completed(false),
 * while the ZipWriter's destructor drops the unfinished archive.
 */
#include "DiagnosisGenWorker.h"

#include "ActiveProject.h"
#include "BaseRunData.h"
#include "JsonVariant.h"
#include "Log.h"
#include "McProject.h"
#include "McTake.h"
#include "McTakeVideo.h"
#include "McVideoManager.h"
#include "Paths.h"
#include "SystemInfo.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

namespace {

// Names are compared with a file's immediate parent folder only, so a file deeper inside one of
// these folders needs a kept extension to pass.
const QSet<QString>& keptRunFolders() {
    static const QSet<QString> folders{QStringLiteral("sync_vis"),
                                       QStringLiteral("calib_detect_viz_debug"),
                                       QStringLiteral("zoroz_viz_debug"),
                                       QStringLiteral("vis_calib_area"),
                                       QStringLiteral("calib_quality"),
                                       QStringLiteral("pose2d_track"),
                                       QStringLiteral("pose2d_track_backup"),
                                       QStringLiteral("pose2d_track_edited"),
                                       QStringLiteral("log")};
    return folders;
}

// The dot is part of the entries because keepRunFile() compares the name from its last dot
// onwards.
const QStringList& keptRunExtensions() {
    static const QStringList exts{QStringLiteral(".json"), QStringLiteral(".yaml"), QStringLiteral(".log"),
                                  QStringLiteral(".txt")};
    return exts;
}

// Regular files only: links are never followed (a link in a project folder must not carry a file from
// elsewhere into the archive), and pipes or devices are never opened. Sorted, so that two archives of
// the same folders list their entries alike.
QStringList regularFilesUnder(const QString& dir) {
    QStringList out;
    // A missing folder yields an empty list, so build() can ask for folders that a project may not
    // have.
    if (!QFileInfo(dir).isDir())
        return out;
    // Hidden brings in dot files. The iterator is not told to follow links, so it does not descend
    // into linked folders.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        // The System filter also lets through special files, which isFile() rejects. isFile()
        // alone would accept a link to a regular file, hence the second test.
        if (fi.isFile() && !fi.isSymLink())
            out << fi.absoluteFilePath();
    }
    out.sort();
    return out;
}

// With base /data/p and path /data/p/takes/t1/a.json the entry name is takes/t1/a.json.
QString relativeName(const QString& base, const QString& path) {
    return QDir(base).relativeFilePath(path);
}

// Owns the libzip handle from construction until close() succeeds. A null m_zip afterwards means
// that the archive is written and the destructor has nothing to discard. Failures are thrown as
// std::runtime_error with libzip's own text.
class ZipWriter {
public:
    explicit ZipWriter(const QString& path)
        : m_path(path) {
        int err = 0;
        // ZIP_EXCL makes the opening fail when the file already exists, which covers a file that
        // appears after build() has chosen the name.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &err);
        if (!m_zip) {
            // Without a handle there is no archive to ask for the error, so the text is made from
            // the bare code. It is copied into msg before zip_error_fini releases the structure
            // that holds it.
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const std::string msg = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error("Cannot create " + path.toStdString() + ": " + msg);
        }
    }
    ~ZipWriter() {
        if (m_zip)
            zip_discard(m_zip); // nothing reaches the disk
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void addFile(const QString& path, const QString& name) {
        // libzip reads the file only when the archive is closed: check now that it can be read, so that
        // the failure names the file.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot read " + path.toStdString() + ": " +
                                     f.errorString().toStdString());
        f.close();
        // Start 0 and length -1 stand for the whole file.
        zip_source_t* src = zip_source_file(m_zip, QFile::encodeName(path).constData(), 0, -1);
        if (!src)
            fail("Cannot add " + path.toStdString());
        add(src, name);
    }

    // Adds an entry from memory. libzip keeps only a pointer to the bytes, and the final 0 tells
    // it not to free them, so this object must hold the text.
    void addText(const std::string& text, const QString& name) {
        m_buffers.push_back(text); // kept until the archive is closed
        const std::string& kept = m_buffers.back();
        zip_source_t* src = zip_source_buffer(m_zip, kept.data(), kept.size(), 0);
        if (!src)
            fail("Cannot add " + name.toStdString());
        add(src, name);
    }

    void close() {
        // A failed zip_close leaves the handle valid: fail() can still read its error and the
        // destructor still discards it. m_zip may therefore be cleared only after success.
        if (zip_close(m_zip) != 0)
            fail("Cannot write " + m_path.toStdString());
        m_zip = nullptr;
    }

private:
    // Takes over src. Once zip_file_add succeeds the archive owns the source; when it fails the
    // source is still ours and must be freed here. With ZIP_FL_OVERWRITE a second entry of the
    // same name replaces the first instead of failing.
    void add(zip_source_t* src, const QString& name) {
        const zip_int64_t idx =
            zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            fail("Cannot add " + name.toStdString());
        }
        if (zip_set_file_compression(m_zip, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0)
            fail("Cannot compress " + name.toStdString());
    }
    // Needs an open handle, because the reason is read from m_zip.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(m_zip));
    }

    QString m_path;
    zip_t* m_zip = nullptr;
    // A deque does not move its elements on push_back, so the pointers already given to libzip
    // stay valid; a vector could reallocate and break them. The destructor's body discards the
    // archive before this member is destroyed.
    std::deque<std::string> m_buffers;
};

} // namespace

// Does not throw when the project or take is not found. It returns early with m_hasProject or
// m_takeFound still false, and build() turns that into an error that reaches the receiver as a
// signal.
DiagnosisGenWorker::DiagnosisGenWorker(const QString& projectId, const QString& takeId, bool withVideos,
                                       const QString& outputDir, DiagnosisGenSignals* signalsObject)
    : m_projectId(projectId)
    , m_takeId(takeId)
    , m_withVideos(withVideos)
    , m_outputDir(outputDir)
    , m_signals(signalsObject) {
    // The thread pool deletes the worker after run(), so the caller must not keep using the
    // pointer once it is started.
    setAutoDelete(true);
    McProject* project = vorn::activeProject();
    if (!project || project->getProjectId() != projectId)
        return;
    m_hasProject = true;
    m_projectName = project->getProjectName();
    m_cameraModel = project->getCameraType();
    m_projectDir = project->getProjectDir();
    if (m_takeId.isEmpty())
        return;
    McTake* take = project->getTake(m_takeId);
    if (!take)
        return;
    m_takeFound = true;
    m_takeName = take->getTakeName();
    m_takeDir = take->takeDir();
    QVariantMap cameraIds;
    McVideoManager* videos = McVideoManager::Instance(); // the one that holds the open project's videos
    for (const auto& [cameraId, videoId] : take->getTakeCameraVideoIds()) {
        // The id goes into the take's description even when no video object is found for it; only
        // the path list depends on the object.
        cameraIds.insert(cameraId, videoId);
        McTakeVideo* video = videos ? videos->getVideo(videoId) : nullptr;
        if (video)
            m_videoPaths << video->getVideoPath();
    }
    m_takeInfo.insert(QStringLiteral("takeId"), m_takeId);
    m_takeInfo.insert(QStringLiteral("takeName"), m_takeName);
    m_takeInfo.insert(QStringLiteral("takeType"), take->getTakeType());
    m_takeInfo.insert(QStringLiteral("takeCameraIds"), cameraIds);
    m_takeInfo.insert(QStringLiteral("runStatus"), take->getRunStatus());
    m_takeInfo.insert(QStringLiteral("runProgress"), take->getRunProgress());
    m_takeInfo.insert(QStringLiteral("runProgressMsg"),
                      take->runData() ? take->runData()->getProgressMsg() : QString());
}

bool DiagnosisGenWorker::keepRunFile(const QString& filePath) {
    const QFileInfo fi(filePath);
    // For example, log/a.bin is kept through its folder, but log/old/a.bin has the parent "old"
    // and then fails on its extension.
    if (keptRunFolders().contains(fi.dir().dirName()))
        return true;
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the part from the last dot counts: a.b.json gives .json and is kept, a.json.gz gives
    // .gz and is not, and a name without a dot is dropped.
    return dot >= 0 && keptRunExtensions().contains(name.mid(dot));
}

void DiagnosisGenWorker::progress(const QString& status, int value, const QString& message) const {
    emit m_signals->progressUpdated(status, value, message);
}

// Returns the requested folder when it exists, otherwise a new temporary one; the receiver learns
// the actual place from the path in completed().
QString DiagnosisGenWorker::outputFolder() const {
    if (!m_outputDir.isEmpty() && QFileInfo(m_outputDir).isDir())
        return m_outputDir;
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("vornia_diagnosis_XXXXXX")));
    if (!dir.isValid())
        throw std::runtime_error("Cannot create a temporary folder: " + dir.errorString().toStdString());
    // Without this the folder would be deleted when dir goes out of scope, before the archive is
    // written into it.
    dir.setAutoRemove(false);
    vorn::log::info("Output folder {} does not exist; the archive goes to {}", m_outputDir, dir.path());
    return dir.path();
}

// completed(true) is the last statement of build(), so a std::exception thrown earlier leads to
// the failure signal alone.
void DiagnosisGenWorker::run() {
    try {
        build();
    } catch (const std::exception& e) {
        vorn::log::error("Error during packing: {}", e.what());
        emit m_signals->completed(false, QString(), QString::fromUtf8(e.what()));
    }
}

void DiagnosisGenWorker::build() {
    if (!m_hasProject)
        throw std::runtime_error("No active project with ID: " + m_projectId.toStdString());
    const bool forTake = !m_takeId.isEmpty();
    if (forTake && !m_takeFound)
        throw std::runtime_error("No take found with ID: " + m_takeId.toStdString());

    const QString folder = outputFolder();
    // The take's name enters the file name only when videos are included; a take without videos
    // gets the same name pattern as a whole project.
    QString fileName = QStringLiteral("vornia_diagnosis_project_") + m_projectId;
    if (forTake && m_withVideos)
        fileName += QStringLiteral("_take_") + m_takeName;
    fileName += QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // Two archives within one second get their own names; an existing file is never written over.
    QString archivePath = QDir(folder).filePath(fileName + QStringLiteral(".dat"));
    // exists() follows links and reports false for a dangling one, so links are tested separately.
    // The first alternative name ends in _1.
    for (int n = 1; QFileInfo::exists(archivePath) || QFileInfo(archivePath).isSymLink(); ++n)
        archivePath =
            QDir(folder).filePath(fileName + QLatin1Char('_') + QString::number(n) + QStringLiteral(".dat"));

    // The files, in the order they are written.
    QList<Entry> entries;
    // Keyed by absolute path. A file reached twice, such as a video that also lies under the run
    // folder, is packed once, and the first call decides its entry name.
    QSet<QString> seen;
    auto addEntry = [&](const QString& path, const QString& base) {
        if (seen.contains(path))
            return;
        seen.insert(path);
        entries.append({path, relativeName(base, path)});
    };
    if (forTake && m_withVideos) {
        for (const QString& v : m_videoPaths) {
            const QFileInfo fi(v);
            // A video missing on disk is left out here; passed on, it would make addFile() throw
            // and end the whole archive.
            if (fi.isFile())
                addEntry(fi.absoluteFilePath(), m_projectDir);
        }
    }
    // One take limits the search to its own folder. keepRunFile() filters only this part; the
    // folders below are taken whole.
    const QString runRoot = forTake ? m_takeDir : QDir(m_projectDir).filePath(QStringLiteral("takes"));
    for (const QString& f : regularFilesUnder(runRoot))
        if (keepRunFile(f))
            addEntry(f, m_projectDir);
    if (!forTake) {
        for (const QString& f : regularFilesUnder(QDir(m_projectDir).filePath(QStringLiteral("calibs"))))
            addEntry(f, m_projectDir);
        for (const QString& f :
             regularFilesUnder(QDir(m_projectDir).filePath(QStringLiteral("actor_profiles"))))
            addEntry(f, m_projectDir);
    }
    const QString logDir = vorn::getLogDir();
    // Names are relative to the log folder's parent, so the entries keep the folder name:
    // /d/logs/a.log becomes logs/a.log.
    const QString logBase = QFileInfo(logDir).absolutePath();
    for (const QString& f : regularFilesUnder(logDir))
        addEntry(f, logBase);

    const QString installRoot = vorn::getInstallRootDir();
    QStringList iniFiles;
    if (QFileInfo(installRoot).isDir()) {
        // Looks at the installation root itself, not at its subfolders.
        const QFileInfoList infos =
            QDir(installRoot)
                .entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& fi : infos)
            iniFiles << fi.absoluteFilePath();
    }

    progress(QStringLiteral("Started"), 5, QStringLiteral("Started packing files"));
    ZipWriter zip(archivePath);
    // 5 + 85 * i / n in whole numbers: summing a fractional step would stop short of 90.
    const qsizetype total = std::max<qsizetype>(entries.size(), 1);
    qsizetype done = 0;
    for (const Entry& e : entries) {
        ++done;
        // With three entries the values are 33, 61 and 90, as 85 / 3 is cut to 28 and 170 / 3 to
        // 56.
        const int value = int(std::min<qsizetype>(5 + 85 * done / total, 90));
        zip.addFile(e.path, e.name);
        progress(QStringLiteral("Running"), value,
                 QStringLiteral("Packaging file ") + QFileInfo(e.path).fileName() + QStringLiteral(". "));
    }
    for (const QString& ini : iniFiles)
        zip.addFile(ini, relativeName(installRoot, ini));

    const QString saving = QStringLiteral("Saving diagnostic zip file on disk");
    progress(QStringLiteral("Running"), 95, saving);
    zip.addText(vorn::formats::variantMapToJson(vorn::getSystemInfo()).dump(4),
                QStringLiteral("system_info.bin"));
    // Records only the paths below a folder, not the contents of the files.
    auto pathList = [](const QString& dir) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QString& f : regularFilesUnder(dir))
            list.push_back(f.toStdString());
        return list.dump(4);
    };
    zip.addText(pathList(vorn::getEngineAppDataDir()), QStringLiteral("app_data_files.bin"));
    zip.addText(pathList(QDir(installRoot).filePath(QStringLiteral("models"))),
                QStringLiteral("model_files.bin"));
    // Key order as documented (a QVariantMap would sort the keys).
    nlohmann::ordered_json diag = nlohmann::ordered_json::object();
    diag["project_id"] = m_projectId.toStdString();
    diag["project_name"] = m_projectName.toStdString();
    diag["camera_model"] = m_cameraModel.toStdString();
    if (m_takeFound) {
        // This list fixes the order of the take's keys. For a whole project m_takeFound is false
        // and they are absent.
        for (const char* key : {"takeId", "takeName", "takeType", "takeCameraIds", "runStatus", "runProgress",
                                "runProgressMsg"})
            diag[key] = vorn::formats::variantToJson(m_takeInfo.value(QString::fromLatin1(key)));
    }
    zip.addText(diag.dump(4), QStringLiteral("diagnostic_info.bin"));
    progress(QStringLiteral("Running"), 98, saving);

    // The registered files are read and compressed here, so they must still exist. No progress is
    // sent during this step, which is why 98 is reported before it; success may be announced only
    // after it.
    zip.close();
    vorn::log::info("Packing completed successfully: {}", archivePath);
    emit m_signals->completed(true, archivePath, QString());
}

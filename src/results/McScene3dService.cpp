/*
 * Converts GLB animations to QML through an external tool and keeps each result in a folder named
 * by content hash. A request copies the settings, runs convertGlb on a worker and reports back
 * through two signals, where an empty path means failure. convertGlb checks its inputs, hashes the
 * file, takes the lock of that hash and only then looks at the cache, so checking and filling a
 * folder are one step within this process. A folder counts as complete when it holds exactly one
 * top-level QML file.
 */
#include "McScene3dService.h"

#include "FileIo.h"
#include "Log.h"
#include "McBaseWorker.h"
#include "Paths.h"
#include "VnDesktopErrorCode.h"
#include "VornError.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

using vorn::errors::Info;
using vorn::errors::VnDesktopErrorCode;
using vorn::errors::VornError;

// A conversion that takes longer than this is taken as hung and killed.
constexpr int BalsamTimeoutMs = 10 * 60 * 1000;

// One lock per content hash, so that two requests for the same file (or two files with the same bytes)
// never work in the same cache folder at once: the second waits and then finds the folder complete.
std::shared_ptr<std::mutex> hashLock(const QString& hash) {
    // Guards the map alone and is released on return, so a long conversion does not hold up
    // requests for other hashes.
    static std::mutex guard;
    // Weak pointers let a mutex die with its last user; the next request for that hash then finds
    // an expired entry and makes a new mutex. A caller must keep the returned pointer for as long
    // as it holds the lock.
    static std::map<QString, std::weak_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> g(guard);
    std::shared_ptr<std::mutex> lock = locks[hash].lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        locks[hash] = lock;
    }
    return lock;
}

QStringList topLevelQmlFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
}

void runBalsam(const QString& balsam, const QString& glbPath, const QString& outDir) {
    QProcess process;
    // The tool needs no window; without a display it would not start on another platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // Error text joins standard output, so the one readAll below gets both for the log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(balsam, {glbPath, QStringLiteral("-o"), outDir});
    if (!process.waitForStarted(30000))
        throw std::runtime_error("balsam did not start: " + process.errorString().toStdString());
    if (!process.waitForFinished(BalsamTimeoutMs)) {
        process.kill();
        // Gives the killed tool up to 5 s to end, so that it is normally gone before the caller
        // removes the folder it was writing to.
        process.waitForFinished(5000);
        throw std::runtime_error("balsam did not finish within " + std::to_string(BalsamTimeoutMs / 1000) +
                                 " s");
    }
    const QByteArray output = process.readAll().trimmed();
    // Both tests are needed: the exit code means something only after a normal exit, so a crash
    // has to be caught by the status.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        vorn::log::error("balsam failed on {} (exit code {}): {}", glbPath, process.exitCode(), output);
        throw std::runtime_error("balsam failed with exit code " + std::to_string(process.exitCode()));
    }
}

} // namespace

McScene3dService* McScene3dService::Instance() {
    // Made on the first call as a child of the application object, which must exist by then for
    // the service to get a parent.
    static McScene3dService* instance = new McScene3dService(QCoreApplication::instance());
    return instance;
}

McScene3dService::McScene3dService(QObject* parent)
    : QObject(parent) {}

QString McScene3dService::locateBalsam() {
    // The binaries folder is tried first, then the one for library executables; the first
    // executable file named balsam wins.
    for (const auto where : {QLibraryInfo::BinariesPath, QLibraryInfo::LibraryExecutablesPath}) {
        const QFileInfo tool(QDir(QLibraryInfo::path(where)).filePath(QStringLiteral("balsam")));
        if (tool.isFile() && tool.isExecutable())
            return tool.absoluteFilePath();
    }
    return QString();
}

QString McScene3dService::fileSha256(const QString& path) {
    const vorn::formats::RegularFile file(QFile::encodeName(path).toStdString(),
                                          vorn::formats::FileKind::AnimationGlb);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char block[4096];
    for (;;) {
        // A read may return fewer bytes than asked for, so only n bytes are hashed. A file of
        // 10000 bytes typically gives 4096, 4096, 1808 and then 0, which ends the loop.
        const ssize_t n = ::read(file.fd(), block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            // A signal cut the read short before any data came; nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            throw vorn::formats::FileError("cannot read " + path.toStdString() + ": " + std::strerror(errno));
        }
        hash.addData(QByteArrayView(block, n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString McScene3dService::convertGlb(const QString& glbAnimPath, const QString& balsamPath,
                                     const QString& cacheRoot) {
    if (!QFileInfo::exists(glbAnimPath)) {
        const std::string text = "Error: The GLB file '" + glbAnimPath.toStdString() + "' does not exist.";
        vorn::log::error("{}", text);
        throw VornError(VnDesktopErrorCode::VN_080_001_0002(), Info(), text, std::nullopt,
                        Info{{"glbAnimPath", glbAnimPath.toStdString()}});
    }
    // The tool is checked before the cache, so a request fails without it even when its result is
    // already stored.
    const QString balsam = balsamPath.isEmpty() ? locateBalsam() : balsamPath;
    if (balsam.isEmpty() || !QFileInfo(balsam).isFile() || !QFileInfo(balsam).isExecutable()) {
        vorn::log::error("Failed to find the balsam tool{}{}", balsam.isEmpty() ? "" : ": ", balsam);
        throw VornError(VnDesktopErrorCode::VN_080_001_0003());
    }
    const QString hash = fileSha256(glbAnimPath);
    const QString folder = QDir(cacheRoot).filePath(hash);

    const std::shared_ptr<std::mutex> lock = hashLock(hash);
    // Declared after the shared pointer and therefore destroyed first: the mutex is unlocked
    // before it can be freed.
    std::lock_guard<std::mutex> held(*lock);
    QStringList qmlFiles = topLevelQmlFiles(folder);
    // No QML file, or two of them, marks the folder as unusable and it is built again.
    if (!QFileInfo(folder).isDir() || qmlFiles.size() != 1) {
        vorn::log::info("Prepare to run balsam: {} {} {}", balsam, glbAnimPath, folder);
        // The tool writes into a folder of its own that takes the cache name only once complete, so
        // that a conversion cut short (a crash, a full disk) never leaves a folder that looks whole.
        const QString partial = folder + QStringLiteral(".partial");
        // Leftovers of an earlier conversion could add a second QML file and spoil the count
        // below.
        QDir(partial).removeRecursively();
        // The old folder has to go before the conversion, since the rename below cannot replace an
        // existing folder.
        if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
            throw std::runtime_error("cannot remove the incomplete cache folder " + folder.toStdString());
        if (!QDir().mkpath(partial))
            throw std::runtime_error("cannot create the cache folder " + partial.toStdString());
        try {
            runBalsam(balsam, glbAnimPath, partial);
        } catch (...) {
            QDir(partial).removeRecursively();
            throw;
        }
        // Only output with exactly one QML file gets the cache name. Any other count skips the
        // rename, is removed below and ends in the error after this block, so the next request
        // converts again.
        if (topLevelQmlFiles(partial).size() == 1 && !QDir().rename(partial, folder)) {
            QDir(partial).removeRecursively();
            throw std::runtime_error("cannot move the converted files to " + folder.toStdString());
        }
        QDir(partial).removeRecursively();
        // Listed again from the final folder, which exists now only if the rename took place.
        qmlFiles = topLevelQmlFiles(folder);
    }
    if (qmlFiles.size() != 1)
        throw VornError(VnDesktopErrorCode::VN_080_001_0004());
    const QString url = QUrl::fromLocalFile(QDir(folder).filePath(qmlFiles.first())).toString();
    vorn::log::info("Balsam finished: QML file generated: {}", url);
    return url;
}

void McScene3dService::genQmlAnimationFilesFromGlb(const QString& glbAnimPath) {
    // Copied on the calling thread, so the worker never reads the members while a setter changes
    // them.
    const QString balsam = m_balsamPath;
    const QString cacheRoot = m_cacheRoot;
    McBaseWorker::start(
        [glbAnimPath, balsam, cacheRoot]() -> QVariant {
            // Found on the pool: a temporary folder that cannot be used ends this conversion only.
            const QString root = cacheRoot.isEmpty() ? vorn::getQmlAnimationsRootDir() : cacheRoot;
            return convertGlb(glbAnimPath, balsam, root);
        },
        this,
        [this, glbAnimPath](const QVariant& value) {
            if (value.typeId() == QMetaType::QString) {
                emit qmlAnimationGeneratedFor(glbAnimPath, value.toString());
                emit qmlAnimationGenerated(value.toString());
                return;
            }
            vorn::log::error("Error: QML file not generated: unexpected result format: {}", value.toString());
        },
        [this, glbAnimPath](const VornError& e) {
            vorn::log::error("handleQmlAnimationError: {}", e.toString());
            emit qmlAnimationGeneratedFor(glbAnimPath, QString());
            emit qmlAnimationGenerated(QString());
        });
}

QObject* McScene3dService::findObjectByClass(QObject* rootObj, const QString& className) const {
    if (!rootObj)
        return nullptr;
    // A prefix test: "Node" also matches a class "NodeX", and an empty className matches rootObj
    // itself.
    if (QString::fromLatin1(rootObj->metaObject()->className()).startsWith(className))
        return rootObj;
    for (QObject* child : rootObj->children())
        if (QObject* found = findObjectByClass(child, className))
            return found;
    return nullptr;
}

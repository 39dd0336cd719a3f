/*
 * Copies, links, measures and tidies folders through std::filesystem while callers deal only in
 * QString paths. Each path goes through toPath on the way in and QFile::decodeName on the way
 * back. The copying and free-space calls turn filesystem_error into FileSystemError, whereas the
 * questions about a path use error codes and read a failure as "no". Those questions look at the
 * entry itself with symlink_status, so a dangling link still counts as present.
 */
#include "FileOps.h"

#include "FileIo.h"
#include "FileUrls.h"
#include "Log.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vorn {

namespace {

fs::path toPath(const QString& s) {
    return fs::path(QFile::encodeName(s).toStdString());
}

// Recurses one folder level per call and refuses an existing dst at each level, so two trees are
// never merged. is_directory follows links, so a link to a folder is copied as a real folder with
// its content.
void copyTree(const fs::path& src, const fs::path& dst) {
    if (fs::exists(fs::symlink_status(dst)))
        throw FileSystemError("Cannot copy the folder " + src.string() + ": " + dst.string() +
                              " already exists");
    fs::create_directories(dst);
    for (const auto& entry : fs::directory_iterator(src)) {
        const fs::path target = dst / entry.path().filename();
        if (entry.is_directory())
            copyTree(entry.path(), target);
        else
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        // Comes after the copy, because copy_file leaves the new file with the time of copying.
        // Folders keep that later time.
        if (!entry.is_directory())
            fs::last_write_time(target, fs::last_write_time(entry.path()));
    }
}

} // namespace

// The name filter applies to the top level only: with {"calib"}, everything below calib is copied,
// whatever its name. An error midway leaves the entries already copied in place.
void copyFolderContents(const QString& src, const QString& dst, const QSet<QString>& contentNames) {
    try {
        const fs::path s = toPath(src), d = toPath(dst);
        fs::create_directories(d);
        for (const auto& entry : fs::directory_iterator(s)) {
            const QString name = QFile::decodeName(entry.path().filename().string().c_str());
            if (!contentNames.isEmpty() && !contentNames.contains(name))
                continue;
            const fs::path target = d / entry.path().filename();
            if (entry.is_directory()) {
                copyTree(entry.path(), target);
            } else {
                // A file at the target is overwritten, whereas an existing folder makes copyTree
                // throw.
                fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
                fs::last_write_time(target, fs::last_write_time(entry.path()));
            }
        }
    } catch (const fs::filesystem_error& e) {
        throw FileSystemError(e.what());
    }
}

bool isValidVideoFile(const QString& path) {
    return isVideo(path);
}

void createSymLink(const QString& src, const QString& dest) {
    std::error_code ec;
    // A status that cannot be read counts as absent, so the link is still attempted and its own
    // error is the one reported.
    if (fs::exists(fs::symlink_status(toPath(dest), ec)))
        return;
#if defined(Q_OS_WIN)
    // Windows may refuse symbolic links to an ordinary user; a junction needs no such right, hence
    // the second attempt below.
    fs::create_directory_symlink(toPath(src), toPath(dest), ec);
    if (!ec)
        return;
    log::error("Error creating symlink on Windows: {}", ec.message());
    QProcess p;
    // mklink is built into cmd, so it cannot be started by itself. It takes the link first and the
    // target second, the reverse of create_directory_symlink.
    p.start(QStringLiteral("cmd"),
            {"/c", "mklink", "/J", QDir::toNativeSeparators(dest), QDir::toNativeSeparators(src)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw FileSystemError("Cannot create a directory junction " + dest.toStdString());
#else
    fs::create_directory_symlink(toPath(src), toPath(dest), ec);
    if (ec)
        throw FileSystemError("Cannot create the link " + dest.toStdString() + ": " + ec.message());
#endif
}

double calcFreeDiskSpaceMb(const QString& dir) {
    try {
        return double(fs::space(toPath(dir)).available) / 1048576.0;
    } catch (const fs::filesystem_error& e) {
        throw FileSystemError(e.what());
    }
}

// A missing file has size 0 and adds nothing. Two files of 1572864 bytes give 3145728 / 1048576 =
// 3.0.
double calcRequiredDiskSpaceMb(const QStringList& paths) {
    double total = 0;
    for (const QString& p : paths)
        total += double(QFileInfo(p).size());
    return total / 1048576.0;
}

bool entryExists(const QString& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(toPath(path), ec));
}

bool isLink(const QString& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(toPath(path), ec)))
        return true;
#if defined(Q_OS_WIN)
    // A junction is not a symlink to std::filesystem, so Qt has to be asked.
    return QFileInfo(path).isJunction();
#else
    return false;
#endif
}

std::optional<QString> linkTarget(const QString& path) {
    std::error_code ec;
    const fs::path p = toPath(path);
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        const fs::path t = fs::read_symlink(p, ec);
        if (ec)
            return std::nullopt;
        return QDir::fromNativeSeparators(QString::fromStdU16String(t.u16string()));
    }
#if defined(Q_OS_WIN)
    const QFileInfo fi(path);
    if (fi.isJunction())
        return fi.junctionTarget();
#endif
    return std::nullopt;
}

int removeAbandonedTemporaries(const QString& dir, bool recursive) {
    int removed = 0;
    std::error_code ec;
    // Error codes throughout: a folder that cannot be read is simply not tidied.
    for (fs::directory_iterator it(toPath(dir), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code statusError;
        // The status of the entry itself: a link to a folder is not a directory here, so the
        // recursion below never leaves dir through a link.
        const fs::file_status st = entry.symlink_status(statusError);
        if (statusError)
            continue;
        if (name.find(vorn::formats::TempMarker) != std::string::npos &&
            vorn::formats::isAbandonedTemporaryName(name)) {
            const QString path = QFile::decodeName(entry.path().c_str());
            std::error_code rmError;
            fs::remove_all(entry.path(), rmError); // a link is removed, never followed
            if (rmError) {
                vorn::log::warning("Cannot remove the abandoned temporary {}: {}", path, rmError.message());
            } else {
                vorn::log::info("Removed the abandoned temporary {}", path);
                ++removed;
            }
            // A matching folder is never searched, even when its removal failed.
            continue;
        }
        if (recursive && fs::is_directory(st))
            removed += removeAbandonedTemporaries(QFile::decodeName(entry.path().c_str()), true);
    }
    return removed;
}

} // namespace vorn

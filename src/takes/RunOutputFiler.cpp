/*
 * Copies a finished run's results into the take's run folder, in steps that the caller puts
 * together. The order matters: acceptOutputDir has to approve the output before replaceRunDir
 * deletes the earlier results, and the copies come after that, or they would be deleted too. The
 * object holds only the take's id and the run folder's path; the steps share their work through
 * the disk.
 */
#include "RunOutputFiler.h"

#include "FileOps.h"
#include "Log.h"
#include "McRunSubDirNames.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

RunOutputFiler::RunOutputFiler(const QString& takeId, const QString& runDir)
    : m_takeId(takeId)
    , m_runDir(runDir) {}

std::optional<QString> RunOutputFiler::acceptOutputDir(const QString& resultRunDir) const {
    if (m_runDir.isEmpty() || resultRunDir.isEmpty() || !QFileInfo(resultRunDir).isDir()) {
        vorn::log::error("Take {}: no run output folder at '{}'; the kept results stay", m_takeId,
                         resultRunDir);
        return std::nullopt;
    }
    const QString result = QDir::cleanPath(QFileInfo(resultRunDir).absoluteFilePath());
    // The added slash keeps neighbours apart: for the run folder /t/run, the output /t/run/out is
    // refused and /t/run2 accepted. This compares text, so it relies on m_runDir being a clean
    // absolute path as well.
    if (result == m_runDir || result.startsWith(m_runDir + '/')) {
        vorn::log::error("Take {}: the run output folder {} lies inside the take's run folder", m_takeId,
                         result);
        return std::nullopt;
    }
    return result;
}

bool RunOutputFiler::replaceRunDir(const std::function<void()>& writeRecord) const {
    std::error_code ec;
    fs::remove_all(fs::path(m_runDir.toStdU16String()), ec);
    // A failed removal does not end the step; only a run folder that cannot be made does.
    if (ec)
        vorn::log::error("Take {}: error removing {}: {}", m_takeId, m_runDir,
                         QString::fromStdString(ec.message()));
    try {
        vorn::ensureDir(m_runDir);
    } catch (const std::exception& e) {
        vorn::log::error("Take {}: cannot create the run folder {}: {}", m_takeId, m_runDir, e.what());
        return false;
    }
    if (writeRecord)
        writeRecord();
    return true;
}

int RunOutputFiler::copyAnimationFiles(const QString& resultRunDir) const {
    int copied = 0;
    // Both folders are copied flat into one place, so a name found in both comes from the Blender
    // folder, and the props file is logged and left out.
    for (const QString& sub : {McRunSubDirNames::Blender, McRunSubDirNames::Props}) {
        const QDir src(resultRunDir + '/' + sub);
        if (!src.exists())
            continue;
        for (const QFileInfo& fi :
             src.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString dst = m_runDir + '/' + fi.fileName();
            QFile f(fi.absoluteFilePath());
            if (QFileInfo::exists(dst) || !f.copy(dst)) {
                const QString why =
                    QFileInfo::exists(dst) ? QStringLiteral("a file of that name exists") : f.errorString();
                vorn::log::error("Error copying {} to {}: {}", fi.absoluteFilePath(), m_runDir, why);
                continue;
            }
            ++copied;
        }
    }
    vorn::log::info("Take {}: copied {} animation files to {}", m_takeId, copied, m_runDir);
    return copied;
}

bool RunOutputFiler::copyVideosInto(const QStringList& videos, const QString& destDir) const {
    // The first failure ends the loop by an exception: videos already copied stay, later ones are
    // not tried.
    try {
        vorn::ensureDir(destDir);
        for (const QString& src : videos) {
            const QString dst = destDir + '/' + QFileInfo(src).fileName();
            // QFile::copy refuses to write over an existing file, so the earlier copy has to go
            // first.
            if (QFileInfo::exists(dst) && !QFile::remove(dst))
                throw std::runtime_error("cannot replace " + dst.toStdString());
            if (!QFile::copy(src, dst))
                throw std::runtime_error("cannot copy " + src.toStdString() + " to " + dst.toStdString());
        }
        return true;
    } catch (const std::exception& e) {
        vorn::log::warning("Take {}: Error copying existing visualization dir: {}", m_takeId, e.what());
        return false;
    }
}

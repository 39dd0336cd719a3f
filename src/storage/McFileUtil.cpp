/*
 * Answers path questions for QML with QFileInfo and QDir, holding no state between calls. Failures
 * come back as false, and createDir also logs them.
 */
#include "McFileUtil.h"

#include "Log.h"

#include <QDir>
#include <QFileInfo>

McFileUtil::McFileUtil(QObject* parent)
    : QObject(parent) {}

// Cuts at the last dot only: "clip.tar.gz" gives "clip.tar". A leading dot is part of the name, so
// ".env" stays whole.
QString McFileUtil::getBaseFileName(const QString& path) const {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf('.');
    return dot <= 0 ? name : name.left(dot);
}

QString McFileUtil::getPathParent(const QString& path) const {
    return QDir::fromNativeSeparators(QFileInfo(path).path());
}

QUrl McFileUtil::getPathUri(const QString& path) const {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QUrl McFileUtil::dirAsUri(const QString& path) const {
    return getPathUri(path);
}

bool McFileUtil::exists(const QString& path) const {
    return !path.isEmpty() && QFileInfo::exists(path);
}

// A missing folder gives false, and hidden or system entries count as content.
bool McFileUtil::isDirEmpty(const QString& path) const {
    const QDir d(path);
    return d.exists() && d.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Makes missing parents too, and a folder that already exists is a success.
bool McFileUtil::createDir(const QString& inDir, const QString& tempDirName) const {
    const QString target = QDir(QFileInfo(inDir).absoluteFilePath()).filePath(tempDirName);
    if (!QDir().mkpath(target)) {
        vorn::log::error("Cannot create the folder {}", target);
        return false;
    }
    return true;
}

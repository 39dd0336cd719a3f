/*
 * Turns user-supplied file references into plain paths and recognises videos by their last suffix
 * alone, without opening the file.
 */
#include "FileUrls.h"

#include "SystemInfo.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace vorn {

QString file_url_to_local_path(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0)
        return text;
    QString path = url.path(QUrl::FullyDecoded);
    if (isOsWindows() && path.startsWith('/'))
        path.remove(0, 1);
    return path;
}

bool isVideo(const QString& path) {
    static const QStringList exts{"mp4", "avi", "mov", "flv", "wmv", "mkv"};
    return exts.contains(QFileInfo(path).suffix().toLower());
}

} // namespace vorn

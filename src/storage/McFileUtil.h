/*
 * Declares a stateless QObject whose const invokable methods take path strings and return strings,
 * URLs or flags.
 */
#pragma once
// File helpers for QML (`mcFileUtil`); every path is a local path.

#include <QObject>
#include <QString>
#include <QUrl>

class McFileUtil : public QObject {
    Q_OBJECT
public:
    explicit McFileUtil(QObject* parent = nullptr);

    Q_INVOKABLE QString getBaseFileName(const QString& path) const;
    Q_INVOKABLE QString getPathParent(const QString& path) const;
    Q_INVOKABLE QUrl getPathUri(const QString& path) const;
    Q_INVOKABLE QUrl dirAsUri(const QString& path) const;
    Q_INVOKABLE bool exists(const QString& path) const;
    Q_INVOKABLE bool isDirEmpty(const QString& path) const;
    // False means that the folder could not be made; an existing one gives true.
    Q_INVOKABLE bool createDir(const QString& inDir, const QString& tempDirName) const;
};

#pragma once
// The name links of one takes folder, by the take folder each points at. Opening a project lists the
// folder once and hands the index to every take it loads, so that a take's link upkeep looks its own
// links up instead of listing and querying the whole folder again.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TakeNameLinks {
public:
    // Lists takesDir once: every link in it (dangling ones too), with the name of the folder it points at.
    explicit TakeNameLinks(const QString& takesDir);

    const QString& takesDir() const { return m_takesDir; }
    // The absolute paths of the links whose target's last name is folderName, sorted.
    QStringList linksTo(const QString& folderName) const;
    // The folder's content changed: a link was removed, or one was made that points at folderName.
    void forget(const QString& linkPath);
    void add(const QString& linkPath, const QString& folderName);

private:
    QString m_takesDir;
    QHash<QString, QString> m_targetOf;            // link path -> target folder name
    QHash<QString, QSet<QString>> m_linksByTarget; // target folder name -> link paths
};

/*
 * Keeps two maps that mirror each other, from link to target and from target to links. add and
 * forget change both, so a link has one target at most. The disk is read only in the constructor.
 */
#include "TakeNameLinks.h"

#include "FileOps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

TakeNameLinks::TakeNameLinks(const QString& takesDir)
    : m_takesDir(QDir::cleanPath(QFileInfo(takesDir).absoluteFilePath())) {
    const QFileInfoList entries =
        QDir(m_takesDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        const std::optional<QString> target = vorn::linkTarget(fi.absoluteFilePath());
        // Cleaning drops a trailing slash: the target "/t/x/" would otherwise give an empty last
        // name instead of "x".
        if (target)
            add(fi.absoluteFilePath(), QFileInfo(QDir::cleanPath(*target)).fileName());
    }
}

QStringList TakeNameLinks::linksTo(const QString& folderName) const {
    const auto it = m_linksByTarget.constFind(folderName);
    if (it == m_linksByTarget.constEnd())
        return {};
    QStringList out(it->cbegin(), it->cend());
    std::sort(out.begin(), out.end());
    return out;
}

void TakeNameLinks::forget(const QString& linkPath) {
    const auto it = m_targetOf.find(linkPath);
    if (it == m_targetOf.end())
        return;
    auto byTarget = m_linksByTarget.find(*it);
    if (byTarget != m_linksByTarget.end()) {
        byTarget->remove(linkPath);
        if (byTarget->isEmpty())
            m_linksByTarget.erase(byTarget);
    }
    // Erased last, because the lookup above still reads the target name through this iterator.
    m_targetOf.erase(it);
}

void TakeNameLinks::add(const QString& linkPath, const QString& folderName) {
    // Takes a link that is already listed out of its old target's set before it joins the new one.
    forget(linkPath);
    m_targetOf.insert(linkPath, folderName);
    m_linksByTarget[folderName].insert(linkPath);
}

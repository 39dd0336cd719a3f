#pragma once
// Files what a finished run left in its output folder into the take's run folder: the earlier results
// go as a whole, the animation files and visualisation videos are copied in. Copies never go over a
// file already there except the visualisation videos, which replace their earlier copies. Every failure
// is logged with the take's id; what can still be filed is filed.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RunOutputFiler {
public:
    RunOutputFiler(const QString& takeId, const QString& runDir);

    // The output folder as a clean absolute path; nothing (logged) when there is no such folder, or it
    // lies inside the run folder, which is emptied before the copies and would lose the results.
    std::optional<QString> acceptOutputDir(const QString& resultRunDir) const;
    // Empties the run folder (it is made again) and has writeRecord put the run record back at once, so
    // that a stop in between never loses the take's run state; false (logged) when it cannot be made.
    bool replaceRunDir(const std::function<void()>& writeRecord) const;
    // The plain files of the output's Blender and props folders into the run folder; the number copied.
    int copyAnimationFiles(const QString& resultRunDir) const;
    // The files into destDir (made when missing), each replacing a file of its name.
    bool copyVideosInto(const QStringList& videos, const QString& destDir) const;

private:
    QString m_takeId;
    QString m_runDir;
};

#pragma once
// The calibration sets of one project: the folders of its calibrations folder, new ids for them, the
// active set, and what the active set says about the cameras. The sets are children of the owner given
// at construction (the project); writing the project file when the active set changes is the owner's.

#include "OrderedMap.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class McCalibSet;

class CalibrationStore {
public:
    CalibrationStore(QObject* owner, const QString& dir);
    CalibrationStore(const CalibrationStore&) = delete;
    CalibrationStore& operator=(const CalibrationStore&) = delete;

    const QString& dir() const { return m_dir; }
    // Loads every entry of the folder (sorted by name); one that does not load is logged and left.
    void load();
    // Loads the entries that are not loaded yet (made by another process since); returns their ids. An
    // entry still being filled has no calibration file yet and is tried again next time.
    QStringList loadNew();

    QList<McCalibSet*> all() const;
    McCalibSet* get(const QString& calibId) const;
    int size() const { return int(m_sets.size()); }

    McCalibSet* active() const { return m_active; }
    // False (logged) when the project has no set of that id; the active set stays.
    bool setActive(const QString& calibId, const QString& projectId);

    // The next "calib_N": neither a loaded set nor any entry of the folder has it.
    QString genUniqueId() const;
    // Copies calibDir's calibration folders into a new set folder and gives calibSet its folder and id
    // (the set is saved there but not yet one of the project's; see insert).
    QString addFromFolder(const QString& calibDir, McCalibSet* calibSet);
    void insert(McCalibSet* calibSet);

    // "Extrinsic" when every camera of the active set has its pose, "Intrinsic" when every one has its
    // intrinsics or the camera model is a known one, else "None".
    QString calibrationState(const QString& cameraType) const;
    QStringList cameraIds() const;

private:
    QObject* m_owner;
    QString m_dir;
    vorn::OrderedMap<QString, McCalibSet*> m_sets;
    QPointer<McCalibSet> m_active;
};

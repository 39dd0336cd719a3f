#pragma once
// The record of a cloud action run: adds the identifiers the cloud service created for it.

#include "ActionBaseRunData.h"

class ActionCloudRunData : public ActionBaseRunData {
    Q_OBJECT
public:
    using ActionBaseRunData::ActionBaseRunData;

    QString getActionTakeCloudCalibrationVolumeId() const {
        return get(m_actionTakeCloudCalibrationVolumeId);
    }
    void setActionTakeCloudCalibrationVolumeId(const QString& value) {
        setChanged(m_actionTakeCloudCalibrationVolumeId, value);
    }
    QString getCloudActionTakeId() const { return get(m_cloudActionTakeId); }
    void setCloudActionTakeId(const QString& value) { setChanged(m_cloudActionTakeId, value); }
    QString getCloudActionTakeJobId() const { return get(m_cloudActionTakeJobId); }
    void setCloudActionTakeJobId(const QString& value) { setChanged(m_cloudActionTakeJobId, value); }

    // The cloud identifiers of the run and the calibration it used (for the take's diagnostic summary).
    Json cloudRunProps() const;

    Json to_dict() const override;
    void from_dict(const Json& map) override;

private:
    QString m_actionTakeCloudCalibrationVolumeId;
    QString m_cloudActionTakeId;
    QString m_cloudActionTakeJobId;
};

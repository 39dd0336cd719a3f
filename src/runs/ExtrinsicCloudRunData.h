#pragma once
// The record of a cloud calibration run: adds the volume the cloud service created for it.

#include "ExtrinsicBaseRunData.h"

class ExtrinsicCloudRunData : public ExtrinsicBaseRunData {
    Q_OBJECT
public:
    using ExtrinsicBaseRunData::ExtrinsicBaseRunData;

    QString getCloudCalibVolumeId() const { return get(m_cloudCalibVolumeId); }
    void setCloudCalibVolumeId(const QString& value) { setChanged(m_cloudCalibVolumeId, value); }

    // The cloud identifiers of the run (for the take's diagnostic summary).
    Json cloudRunProps() const;

    Json to_dict() const override;
    void from_dict(const Json& map) override;

private:
    QString m_cloudCalibVolumeId;
};

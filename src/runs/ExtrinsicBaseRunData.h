#pragma once
// What the two calibration record kinds share: the calibration take's settings used by the run. It adds
// no key of its own to the file beyond "extrinsicSettingsData", which both kinds write first.

#include "BaseRunData.h"
#include "McExtrinsicSettingsData.h"

class ExtrinsicBaseRunData : public BaseRunData {
    Q_OBJECT
public:
    using BaseRunData::BaseRunData;

    McExtrinsicSettingsData getExtrinsicSettingsData() const { return get(m_extrinsicSettingsData); }
    // Saves without a change test.
    void setExtrinsicSettingsData(const McExtrinsicSettingsData& value) {
        setAlways(m_extrinsicSettingsData, value);
    }

    Json to_dict() const override;
    void from_dict(const Json& map) override;

private:
    McExtrinsicSettingsData m_extrinsicSettingsData;
};

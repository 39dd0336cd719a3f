#pragma once
// Base of the two action record kinds: the action settings the run used, the calibration it used, and
// the check of a run folder's 2D pose tracks. The kinds write these keys in their own orders.

#include "BaseRunData.h"
#include "McActionSettingsData.h"

class ActionBaseRunData : public BaseRunData {
    Q_OBJECT
public:
    using BaseRunData::BaseRunData;

    McActionSettingsData getActionSettingsData() const { return get(m_actionSettingsData); }
    // Saves without a change test.
    void setActionSettingsData(const McActionSettingsData& value) { setAlways(m_actionSettingsData, value); }
    QString getActionTakeCalibrationId() const { return get(m_actionTakeCalibrationId); }
    void setActionTakeCalibrationId(const QString& value) { setChanged(m_actionTakeCalibrationId, value); }

    // False when runDir does not exist; otherwise whether its 2D pose track folder holds at least 2
    // files. Creates nothing.
    bool checkValidTrackingData(const QString& runDir) const;

protected:
    // Reads "actionSettingsData" and "actionTakeCalibrationId".
    void readActionBase(const Json& map);
    Json actionSettingsJson() const { return m_actionSettingsData.to_dict(); }

    McActionSettingsData m_actionSettingsData;
    QString m_actionTakeCalibrationId;
};

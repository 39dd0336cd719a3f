#pragma once
// Settings of a calibration take, edited by its settings panel.

#include "McBaseSettings.h"
#include "McExtrinsicSettingsData.h"
#include "SettingsFieldProperty.h"

class McExtrinsicSettings : public McBaseSettings {
    Q_OBJECT
    create_property(QString, calibObjectType, setCalibObjectType, m_data)
    create_property(double, humanSubjectHeight, setHumanSubjectHeight, m_data)

public:
    explicit McExtrinsicSettings(QObject* parent = nullptr);

    const McExtrinsicSettingsData& settingsData() const { return m_data; }
    nlohmann::ordered_json toMap() const { return m_data.to_dict(); }
    // A bad member throws recordjson::RecordReadError and leaves the settings as they were.
    void loadFromMap(const nlohmann::ordered_json& map);

protected:
    BaseSettingsData& base() override { return m_data; }
    const BaseSettingsData& base() const override { return m_data; }

private:
    McExtrinsicSettingsData m_data;
};

#pragma once
// Settings of an intrinsic calibration take. Stored with the take; there is no editor for them.

#include "McIntrinsicSettingsData.h"

#include <QObject>

class McIntrinsicSettings : public QObject {
    Q_OBJECT
public:
    explicit McIntrinsicSettings(QObject* parent = nullptr);

    const McIntrinsicSettingsData& settingsData() const { return m_data; }
    nlohmann::ordered_json toMap() const { return m_data.to_dict(); }
    // A bad member throws recordjson::RecordReadError and leaves the settings as they were.
    void loadFromMap(const nlohmann::ordered_json& map);

private:
    McIntrinsicSettingsData m_data;
};

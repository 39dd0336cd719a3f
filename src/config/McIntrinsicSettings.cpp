/*
 * Loads by parsing a complete new record before replacing the held one.
 */
#include "McIntrinsicSettings.h"

McIntrinsicSettings::McIntrinsicSettings(QObject* parent)
    : QObject(parent) {}

void McIntrinsicSettings::loadFromMap(const nlohmann::ordered_json& map) {
    m_data = McIntrinsicSettingsData::from_dict(map);
}

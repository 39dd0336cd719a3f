/*
 * Replaces the whole settings record at once, after from_dict has read it completely.
 */
#include "McExtrinsicSettings.h"

McExtrinsicSettings::McExtrinsicSettings(QObject* parent)
    : McBaseSettings(parent) {}

void McExtrinsicSettings::loadFromMap(const nlohmann::ordered_json& map) {
    m_data = McExtrinsicSettingsData::from_dict(map);
}

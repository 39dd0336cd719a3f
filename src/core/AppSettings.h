#pragma once
// The settings file, copied into the application's settings store, and the font sizes.

#include <QSettings>
#include <QString>
#include <QVariantMap>

namespace vorn {

struct SettingsCopyResult {
    bool fileFound = false;
    int entriesCopied = 0;
    QStringList warnings; // also logged
};

// Copies every entry of the INI file into the store as "<section>/<key>" (key lower-cased, value text;
// DEFAULT entries in every section, %(name)s resolved). A missing file adds nothing. A file that is not
// valid INI adds nothing and is reported; a value with a broken reference is stored as written.
SettingsCopyResult copySettingsFileToStore(const QString& path, QSettings& store);

// The settings file to use: the given path (with "~" expanded) or "settings.ini" beside the program.
QString resolveSettingsPath(const QString& given);

// FONT_SIZE_* texts from the VORN_FONT_SIZE_* variables, with their defaults.
QVariantMap fontConfig();

} // namespace vorn

/*
 * Merges an INI file into a QSettings store, settles which settings path to use and builds the
 * font size map from the environment. The copy fails on two levels: a file that does not load
 * stops it before the store is touched, while an entry that does not resolve only loses its
 * resolved value. Both cases are logged and also returned as warnings.
 */
#include "AppSettings.h"

#include "IniFile.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vorn {

SettingsCopyResult copySettingsFileToStore(const QString& path, QSettings& store) {
    SettingsCopyResult r;
    if (!QFileInfo::exists(path)) // anything else there (a folder, a pipe) is refused with a warning
        return r;
    // Set before parsing, so a file that exists but does not load reports fileFound true,
    // entriesCopied 0 and one warning.
    r.fileFound = true;
    formats::IniFile ini;
    try {
        ini = formats::IniFile::load(QFile::encodeName(path).toStdString(), formats::FileKind::SettingsIni);
    } catch (const formats::IniError& e) {
        const QString w =
            QStringLiteral("The settings file is not valid and was not applied: %1").arg(e.what());
        log::warning("{}", w);
        r.warnings << w;
        return r;
    }
    for (const std::string& section : ini.sections()) {
        for (const std::string& key : ini.keys(section)) {
            std::string value;
            try {
                value = ini.get(section, key);
            } catch (const formats::IniError& e) {
                // One bad reference must not stop the remaining entries, so the raw text is stored
                // and still counted in entriesCopied.
                value = ini.raw(section, key).value_or(std::string());
                const QString w = QStringLiteral("Settings entry %1/%2 kept as written: %3")
                                      .arg(QString::fromStdString(section), QString::fromStdString(key),
                                           QString::fromUtf8(e.what()));
                log::warning("{}", w);
                r.warnings << w;
            }
            store.setValue(QString::fromStdString(section) + "/" + QString::fromStdString(key),
                           QString::fromStdString(value));
            ++r.entriesCopied;
        }
    }
    store.sync();
    return r;
}

QString resolveSettingsPath(const QString& given) {
    QString path = given;
    if (path.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/settings.ini");
    // "~/a.ini" keeps its slash through mid(1) and becomes "<home>/a.ini"; a form such as
    // "~name/a.ini" is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path;
}

QVariantMap fontConfig() {
    static const struct {
        const char* key;
        const char* env;
        const char* def;
    } table[] = {
        {"FONT_SIZE_TINY", "VORN_FONT_SIZE_TINY", "5"},
        {"FONT_SIZE_SMALL", "VORN_FONT_SIZE_SMALL", "7"},
        {"FONT_SIZE_NORMAL", "VORN_FONT_SIZE_NORMAL", "10"},
        {"FONT_SIZE_MEDIUM", "VORN_FONT_SIZE_MEDIUM", "12"},
        {"FONT_SIZE_LARGE", "VORN_FONT_SIZE_LARGE", "15"},
    };
    QVariantMap m;
    // The default applies only when the variable is unset; a value that is set passes through as
    // text, without a check that it is a number.
    for (const auto& e : table)
        m.insert(QString::fromLatin1(e.key), qEnvironmentVariable(e.env, QString::fromLatin1(e.def)));
    return m;
}

} // namespace vorn

/*
 * Reads and writes whole JSON files with their keys in order, and throws when a file cannot be
 * opened, parsed or written.
 */
#include "MetaJsonFile.h"
#include <QFile>
#include <QSaveFile>
#include <stdexcept>
namespace vorn {
nlohmann::ordered_json readMetaJsonFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    const QByteArray data = f.readAll();
    // Malformed text, an empty file included, makes parse throw its own exception type.
    return nlohmann::ordered_json::parse(data.constData(), data.constData() + data.size());
}
void writeMetaJsonFile(const QString& path, const nlohmann::ordered_json& content) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    const std::string text = content.dump(-1, ' ', true);
    f.write(text.data(), qint64(text.size()));
    // commit() also fails after an earlier failed write, and the previous file then stays in
    // place.
    if (!f.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}
} // namespace vorn

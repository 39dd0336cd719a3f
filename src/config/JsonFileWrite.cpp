/*
 * Saves a JSON value to a file and reads one back, turning file and parse errors into exceptions
 * that start with the path.
 */
#include "JsonFileWrite.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace vorn::config {

void writeJsonFile(const QString& path, const nlohmann::ordered_json& value) {
    // Done before the file is opened: dump() throws on text that is not valid UTF-8, and the old
    // file then stays as it was.
    const std::string text = value.dump(-1, ' ', true);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(path.toStdString() + ": " + f.errorString().toStdString());
    f.write(text.data(), qint64(text.size()));
    // commit() also fails when an earlier write failed, so the result of write() needs no check of
    // its own.
    if (!f.commit())
        throw std::runtime_error(path.toStdString() + ": " + f.errorString().toStdString());
}

nlohmann::ordered_json readJsonFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(path.toStdString() + ": " + f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    try {
        // An empty file is a parse error too, not a null value.
        return nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path.toStdString() + ": " + e.what());
    }
}

} // namespace vorn::config

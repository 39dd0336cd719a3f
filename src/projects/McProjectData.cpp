/*
 * Carries a project record between memory and its JSON file, with all checking done on the way in.
 * Saving makes the folder, turns the record into JSON and writes it. Loading reads the JSON and
 * hands it to fromJson, which throws on the first value it cannot accept. loadMeta turns such a
 * throw into an empty result with a text, while saveMeta lets its errors through to the caller.
 */
#include "McProjectData.h"

#include "Dates.h"
#include "JsonFile.h"
#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <climits>
#include <cstdint>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// McProject declares the same two names for itself, so a change here has to be made there as well.
const char* const MetaDirName = ".meta";
const char* const MetaFileName = "meta.json";

// The fallback stands in for an absent key only: a key that is present with null or a number
// throws. A required key must exist but may hold "", which is returned as it is.
QString textMember(const Json& obj, const char* key, const QString& fallback, bool required = false) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        if (required)
            throw std::runtime_error(std::string("missing \"") + key + "\"");
        return fallback;
    }
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text, not " + it->type_name());
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString McProjectData::readableTime(const QString& isoText) {
    const std::optional<QDateTime> dt = vorn::parseIsoDate(isoText);
    if (!dt)
        return isoText;
    // The C locale keeps the text the same whatever language the user has set. "AP" switches hh to
    // the 12-hour clock, so 14:07:09 becomes "02:07:09 PM".
    return QLocale::c().toString(*dt, QStringLiteral("MM/dd/yyyy hh:mm:ss AP"));
}

QString McProjectData::getReadableLastUsedTime() const {
    return readableTime(lastUsedTime);
}

QString McProjectData::getReadableCreationTime() const {
    return readableTime(creationTime);
}

Json McProjectData::toJson() const {
    // ordered_json keeps the order of insertion, so the order of these lines is the order in the
    // file. fromJson looks for the same key spellings.
    Json j = Json::object();
    j["projectId"] = projectId.toStdString();
    j["projectName"] = projectName.toStdString();
    j["activeCalibName"] = activeCalibName.toStdString();
    j["cameraType"] = cameraType.toStdString();
    j["cameraNumber"] = cameraNumber;
    j["captureAreaSize"] = captureAreaSize.toStdString();
    j["creationTime"] = creationTime.toStdString();
    j["lastUsedTime"] = lastUsedTime.toStdString();
    j["runMode"] = runMode.toStdString();
    return j;
}

QVariantMap McProjectData::toVariantMap() const {
    return {{QStringLiteral("projectId"), projectId},
            {QStringLiteral("projectName"), projectName},
            {QStringLiteral("activeCalibName"), activeCalibName},
            {QStringLiteral("cameraType"), cameraType},
            {QStringLiteral("cameraNumber"), cameraNumber},
            {QStringLiteral("captureAreaSize"), captureAreaSize},
            {QStringLiteral("creationTime"), creationTime},
            {QStringLiteral("lastUsedTime"), lastUsedTime},
            {QStringLiteral("runMode"), runMode}};
}

McProjectData McProjectData::fromJson(const Json& obj) {
    if (!obj.is_object())
        throw std::runtime_error(std::string("expected a JSON object, not ") + obj.type_name());
    // The record's own initial values serve as the fallbacks below, so a default is changed in the
    // struct and nowhere else.
    McProjectData d;
    d.projectId = textMember(obj, "projectId", {}, true);
    d.projectName = textMember(obj, "projectName", {}, true);
    d.activeCalibName = textMember(obj, "activeCalibName", d.activeCalibName);
    d.cameraType = textMember(obj, "cameraType", d.cameraType);
    if (const auto it = obj.find("cameraNumber"); it != obj.end()) {
        // A number with a fraction part, such as 4.0, is a float to the JSON library and is
        // refused, like a text or a boolean.
        if (!it->is_number_integer())
            throw std::runtime_error(std::string("\"cameraNumber\" must be an integer, not ") +
                                     it->type_name());
        // Unsigned numbers beyond the signed range would wrap (2^64 - 1 reads as -1, "unknown").
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT_MAX))
            throw std::runtime_error("\"cameraNumber\" is out of range");
        const auto n = it->get<std::int64_t>();
        // This catches negative numbers below the int range: -2147483649 would otherwise narrow to
        // another value in the cast.
        if (n < INT_MIN || n > INT_MAX)
            throw std::runtime_error("\"cameraNumber\" is out of range");
        d.cameraNumber = int(n);
    }
    d.captureAreaSize = textMember(obj, "captureAreaSize", d.captureAreaSize);
    // Read once, so that a record lacking both times gets the same moment for both.
    const QString now = vorn::getCurrentDate();
    d.creationTime = textMember(obj, "creationTime", now);
    d.lastUsedTime = textMember(obj, "lastUsedTime", now);
    d.runMode = textMember(obj, "runMode", d.runMode);
    // The comparison is exact, so "local" is refused. An empty mode passes, and McProject then
    // reports neither cloud nor local mode.
    if (d.runMode != QLatin1String("Local") && d.runMode != QLatin1String("Cloud") && !d.runMode.isEmpty())
        throw std::runtime_error("\"runMode\" must be \"Local\", \"Cloud\" or \"\", not \"" +
                                 d.runMode.toStdString() + "\"");
    return d;
}

QString getMetaFilePath(const QString& projectDir) {
    return QDir(projectDir)
        .filePath(QString::fromLatin1(MetaDirName) + QLatin1Char('/') + QString::fromLatin1(MetaFileName));
}

void saveMeta(const McProjectData& data, const QString& projectDir) {
    // The folder has to exist before it can be hidden and before the file can be written into it.
    vorn::ensureHiddenDir(vorn::ensureDir(QDir(projectDir).filePath(QString::fromLatin1(MetaDirName))));
    vorn::formats::writeJsonFile(QFile::encodeName(getMetaFilePath(projectDir)).toStdString(), data.toJson());
}

bool isProjectDir(const QString& projectDir) {
    return QFileInfo(getMetaFilePath(projectDir)).isFile();
}

std::optional<McProjectData> loadMeta(const QString& projectDir, QString* error) {
    // Cleared first, so that an empty text beside an empty result means a missing file and not an
    // old message.
    if (error)
        error->clear();
    const QString path = getMetaFilePath(projectDir);
    if (!QFileInfo::exists(path)) // anything else there (a folder, a pipe) is the reader's error
        return std::nullopt;
    try {
        return McProjectData::fromJson(vorn::formats::readJsonFile(QFile::encodeName(path).toStdString(),
                                                                   vorn::formats::FileKind::ProjectFile));
    } catch (const vorn::formats::JsonError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // Errors from fromJson do not name the file, so the path is put in front, as in "<path>:
        // missing "projectId"". The JsonError text above is passed on unchanged.
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

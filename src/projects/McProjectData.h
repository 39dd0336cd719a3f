#pragma once
// The record of one project, kept in "<project>/.meta/meta.json", and the functions that read and write
// that file without a project object (the launch list works on records alone).

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

struct McProjectData {
    QString projectId;
    QString projectName;
    QString activeCalibName;
    QString cameraType = QStringLiteral("Generic");
    int cameraNumber = -1;
    QString captureAreaSize = QStringLiteral("normal");
    QString creationTime; // ISO 8601 as getCurrentDate writes it
    QString lastUsedTime;
    QString runMode = QStringLiteral("Local");

    QString getCameraModelId() const { return cameraType; }
    // "03/05/2025 02:07:09 PM"; the stored text when it is no date.
    QString getReadableLastUsedTime() const;
    QString getReadableCreationTime() const;
    static QString readableTime(const QString& isoText);

    // The file form: the nine keys in their fixed order.
    nlohmann::ordered_json toJson() const;
    QVariantMap toVariantMap() const;
    // Throws std::runtime_error (the reason) without "projectId" or "projectName", for a "runMode" other
    // than "Local", "Cloud" or "", or for a known key of the wrong type. Missing optional keys take their
    // defaults, the times the moment of loading. Unknown keys are ignored.
    static McProjectData fromJson(const nlohmann::ordered_json& obj);

    bool operator==(const McProjectData&) const = default;
};

// <projectDir>/.meta/meta.json (nothing is created).
QString getMetaFilePath(const QString& projectDir);
// Creates ".meta" (hidden) when missing and writes the file whole; throws on failure and then the old
// file stays as it was.
void saveMeta(const McProjectData& data, const QString& projectDir);
// The project file exists and is a file.
bool isProjectDir(const QString& projectDir);
// nullopt when the file is missing or cannot be loaded; *error then says why ("" for a missing file).
std::optional<McProjectData> loadMeta(const QString& projectDir, QString* error = nullptr);

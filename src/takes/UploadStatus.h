#pragma once
// Where a project video stands with the cloud upload. The text value is what the metadata file stores
// and what QML compares against.

#include <QString>

#include <optional>

enum class UploadStatus { Local, Queued, Uploading, Failed, Cloud };

// "Local", "Queued", "Uploading", "Failed", "Cloud".
QString uploadStatusValue(UploadStatus status);
// The member for a stored text; nothing for any other text (the empty text included).
std::optional<UploadStatus> uploadStatusFromValue(const QString& value);

/*
 * Maps each upload status to its stored text and back, with the switch as the one table of
 * spellings that the reverse lookup also searches.
 */
#include "UploadStatus.h"

QString uploadStatusValue(UploadStatus status) {
    switch (status) {
    case UploadStatus::Local:
        return QStringLiteral("Local");
    case UploadStatus::Queued:
        return QStringLiteral("Queued");
    case UploadStatus::Uploading:
        return QStringLiteral("Uploading");
    case UploadStatus::Failed:
        return QStringLiteral("Failed");
    case UploadStatus::Cloud:
        return QStringLiteral("Cloud");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("Local");
}

std::optional<UploadStatus> uploadStatusFromValue(const QString& value) {
    // A status left out of this list could be written but not read back.
    for (UploadStatus s : {UploadStatus::Local, UploadStatus::Queued, UploadStatus::Uploading,
                           UploadStatus::Failed, UploadStatus::Cloud})
        if (uploadStatusValue(s) == value)
            return s;
    return std::nullopt;
}

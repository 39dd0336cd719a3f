#pragma once
// One candidate take of a folder import: the video files that share a take name, whether they fit the
// project's camera set-up, and the project take made from them.

#include "ParsedVideoMeta.h"
#include "TakeType.h"

#include <QList>
#include <QString>

#include <memory>

struct McPreviewTake {
    // The group key of files whose names hold no take name.
    static inline const QString NoNameFound = QStringLiteral("No name found");

    TakeType takeType = TakeType::Undefined;
    QString takeName;
    QList<ParsedVideoMeta> videoMetas; // in the order found
    bool isImported = false;
    QString takeId;
    bool isValid = true;
    QString errorMsg;

    int getNumVideos() const { return int(videoMetas.size()); }
};

// Candidates are shared between the backend's map and the two list models, which show and edit the
// same objects; they are only ever touched on the GUI thread once a scan has handed them over.
using McPreviewTakePtr = std::shared_ptr<McPreviewTake>;

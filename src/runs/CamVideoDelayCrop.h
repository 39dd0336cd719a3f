#pragma once
// One camera's synchronisation result: how far its video is shifted, and how long the synchronised part
// of the take's videos is. Both in milliseconds.

#include <QtGlobal>

#include <nlohmann/json.hpp>

struct CamVideoDelayCrop {
    qint64 syncCropDurationMs = 0;
    qint64 syncDelayMs = 0;

    // {"syncCropDurationMs": n, "syncDelayMs": n}.
    nlohmann::ordered_json to_dict() const;
    // Missing keys read as 0; a member of the wrong type throws recordjson::RecordReadError.
    static CamVideoDelayCrop from_dict(const nlohmann::ordered_json& map);

    bool operator==(const CamVideoDelayCrop&) const = default;
};

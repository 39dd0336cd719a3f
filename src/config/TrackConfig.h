#pragma once
// One actor to identify in an action take: the actor profile it names and the boxes drawn around that
// person, per camera.

#include "CamBBox.h"
#include "OrderedMap.h"

#include <QMap>
#include <QSize>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>

struct TrackConfig {
    int trackId = -1;
    QString actorProfileId;
    vorn::OrderedMap<QString, CamBBox> camBBoxes; // camera id -> box, in the order they were drawn
    bool isShow = true;

    // A profile, at least one box, and every box valid.
    bool isValid() const;

    // A box (0, 0, 0, 0) for the camera, replacing any it had.
    void addDefaultCamBBox(const QString& cameraId);
    void setCamBBox(const QString& cameraId, const CamBBox& box);
    int numCamBBoxes() const { return camBBoxes.size(); }

    // (x·W, y·H, (x + w)·W, (y + h)·H) for an image of W x H pixels.
    static std::array<double, 4> toCornerPixels(const CamBBox& box, int width, int height);

    // Writes "actor_prior_obs_<profile id>.json" into outDir for the engine. Boxes of cameras without an
    // entry in camVideoSizes are left out. A failure is logged ("Error saving actor profile to ...") and
    // gives false; nothing is left half-written.
    bool exportToEngine(const QString& actorName, const QMap<QString, QSize>& camVideoSizes,
                        const QString& outDir) const;
    // The engine file's content (what exportToEngine writes); throws on an id without a number.
    nlohmann::ordered_json priorObservations(const QString& actorName,
                                             const QMap<QString, QSize>& camVideoSizes) const;

    // {"trackId", "actorProfileId", "camBBoxes", "isShow"}. Reading: "trackId" defaults to -1, "isShow"
    // to true; "actorProfileId" and "camBBoxes" are required (throws recordjson::RecordReadError).
    nlohmann::ordered_json to_dict() const;
    static TrackConfig from_dict(const nlohmann::ordered_json& map);

    bool operator==(const TrackConfig&) const = default;
};

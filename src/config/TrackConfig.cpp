/*
 * Holds the logic of a track that ties an actor profile to one box per camera, and gives it two
 * JSON forms. to_dict and from_dict are the stored form, with the boxes keyed by camera id.
 * priorObservations makes the engine's form, with boxes in pixels and numeric ids, and
 * exportToEngine writes that to a file and turns exceptions into a logged line and false.
 */
#include "TrackConfig.h"

#include "CameraIds.h"
#include "JsonFile.h"
#include "Log.h"
#include "RecordJson.h"

#include <QDir>

using namespace vorn::recordjson;

// One invalid box makes the whole track invalid, and so does having no box.
bool TrackConfig::isValid() const {
    if (actorProfileId.isEmpty() || camBBoxes.isEmpty())
        return false;
    for (const auto& [cam, box] : camBBoxes)
        if (!box.isValid())
            return false;
    return true;
}

// Replaces any box the camera already has with one whose four bbox values are zero.
void TrackConfig::addDefaultCamBBox(const QString& cameraId) {
    CamBBox box;
    box.cameraId = cameraId;
    box.bbox = {0.0, 0.0, 0.0, 0.0};
    camBBoxes.insert(cameraId, box);
}

void TrackConfig::setCamBBox(const QString& cameraId, const CamBBox& box) {
    camBBoxes.insert(cameraId, box);
}

// Scales the corners by the video size without rounding or clamping: (0.25, 0.5, 0.75, 1.0) in a
// 1920x1080 video gives (480, 540, 1440, 1080).
std::array<double, 4> TrackConfig::toCornerPixels(const CamBBox& box, int width, int height) {
    const auto c = box.corners();
    return {c[0] * width, c[1] * height, c[2] * width, c[3] * height};
}

nlohmann::ordered_json TrackConfig::priorObservations(const QString& actorName,
                                                      const QMap<QString, QSize>& camVideoSizes) const {
    // toInt takes the whole text or fails, so an empty id or "12a" throws here.
    bool ok = false;
    const int actorId = actorProfileId.toInt(&ok);
    if (!ok)
        throw RecordReadError("actor profile id \"" + str(actorProfileId) + "\" is not a number");
    Json cams = Json::array();
    for (const auto& [cameraId, box] : camBBoxes) {
        // Sizes are looked up before the camera number, so an id without a number throws only if
        // that camera has a video.
        auto size = camVideoSizes.constFind(cameraId);
        if (size == camVideoSizes.constEnd())
            continue; // no video for this camera in the run
        const std::optional<int> camNumber = vorn::extractCameraIdAsNumber(cameraId);
        if (!camNumber)
            throw RecordReadError("camera id \"" + str(cameraId) + "\" does not end in a number");
        const auto tlbr = toCornerPixels(box, size->width(), size->height());
        Json entry = Json::object();
        entry["camid"] = *camNumber;
        entry["timestamp_ms"] = box.timestampMs;
        entry["bbox_tlbr"] = Json::array({tlbr[0], tlbr[1], tlbr[2], tlbr[3]});
        cams.push_back(std::move(entry));
    }
    Json j = Json::object();
    j["track_id"] = trackId;
    j["actor_id"] = actorId;
    j["actor_name"] = actorName.toStdString();
    j["bbox_cams"] = std::move(cams);
    return j;
}

bool TrackConfig::exportToEngine(const QString& actorName, const QMap<QString, QSize>& camVideoSizes,
                                 const QString& outDir) const {
    const QString path = QDir(outDir).filePath("actor_prior_obs_" + actorProfileId + ".json");
    try {
        // The content is built first: an id that is not a number (and so could not name a file of this
        // folder either) fails before anything is written.
        const Json content = priorObservations(actorName, camVideoSizes);
        vorn::formats::writeJsonFile(localPath(path), content);
        return true;
    } catch (const std::exception& e) {
        vorn::log::error("Error saving actor profile to {}: {}", path, e.what());
        return false;
    }
}

nlohmann::ordered_json TrackConfig::to_dict() const {
    Json boxes = Json::object();
    for (const auto& [cam, box] : camBBoxes)
        vorn::formats::appendNewMember(boxes, cam.toStdString(), box.to_dict());
    Json j = Json::object();
    j["trackId"] = trackId;
    j["actorProfileId"] = actorProfileId.toStdString();
    j["camBBoxes"] = std::move(boxes);
    j["isShow"] = isShow;
    return j;
}

TrackConfig TrackConfig::from_dict(const nlohmann::ordered_json& map) {
    TrackConfig t;
    // Read as qint64 and checked before the cast, so that 3000000000 throws instead of wrapping
    // into another track's number; an absent trackId gives -1.
    const qint64 id = optInt(map, "trackId", -1);
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max())
        throw RecordReadError("\"trackId\" is out of range");
    t.trackId = int(id);
    // Unlike trackId and isShow, the profile id and the boxes have no default: a missing one
    // throws.
    t.actorProfileId = toText(required(map, "actorProfileId"), "actorProfileId");
    const Json& boxes = required(map, "camBBoxes");
    if (!boxes.is_object())
        throw RecordReadError(std::string("\"camBBoxes\" must be an object, not ") + boxes.type_name());
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        t.camBBoxes.insert(QString::fromStdString(it.key()), CamBBox::from_dict(it.value()));
    t.isShow = optBool(map, "isShow", true);
    return t;
}

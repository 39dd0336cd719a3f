/*
 * Holds the settings of one action take in m_data and changes them through setters that emit
 * signals. Apart from loading, the take mode follows from other calls: linking an actor profile
 * sets ActorProfile, adding a track sets ZorozUseActorProfile, and removing the link or the last
 * track returns to Zoroz. Linking and adding each refuse to work while the other's mode is set.
 * The setters for a single track find it with trackOrLog(), change it in place and emit
 * trackConfigChanged().
 */
#include "McActionSettings.h"

#include "Log.h"
#include "RecordJson.h"

McActionSettings::McActionSettings(QObject* parent)
    : McBaseSettings(parent) {}

void McActionSettings::loadFromMap(const nlohmann::ordered_json& map) {
    // Copies only the base part of m_data, so a throw from readBase() leaves the real settings
    // alone.
    BaseSettingsData base = m_data;
    base.readBase(map); // throws before anything changed
    static_cast<BaseSettingsData&>(m_data) = base;
    try {
        // Read straight into m_data without a copy, which is why members read before an error keep
        // their new values.
        m_data.readActionFields(map);
    } catch (const std::exception& e) {
        vorn::log::error("Error loading action settings data: {}", e.what());
    }
}

void McActionSettings::setZorozModel(const QString& model) {
    // An equal value emits nothing, so a control bound both ways does not set off another round of
    // changes.
    if (m_data.zorozModel == model)
        return;
    m_data.zorozModel = model;
    emit zorozModelChanged();
}

void McActionSettings::setNumActors(int n) {
    // Existing tracks are not touched: with three tracks, setting 2 keeps all three, and only
    // addTrackConfig() compares against this number.
    if (m_data.numActors == n)
        return;
    m_data.numActors = n;
    emit numActorsChanged();
}

void McActionSettings::setHandTracking(bool on) {
    if (m_data.handTracking == on)
        return;
    m_data.handTracking = on;
    emit handTrackingChanged();
}

void McActionSettings::setBallTracking(bool on) {
    if (m_data.ballTracking == on)
        return;
    m_data.ballTracking = on;
    emit ballTrackingChanged();
}

// Callers change the link or the tracks first and call this afterwards, so a receiver of the mode
// signal already sees the new data.
void McActionSettings::setMode(const QString& mode) {
    if (m_data.actionTakeMode == mode)
        return;
    m_data.actionTakeMode = mode;
    emit actionTakeModeChanged(mode);
}

void McActionSettings::removeLinkedActorProfile() {
    // Leaving here also keeps the mode: without a link, a take in ZorozUseActorProfile mode is not
    // thrown back to Zoroz.
    if (m_data.linkedActorProfileId.isEmpty())
        return;
    m_data.linkedActorProfileId.clear();
    setMode(ActionTakeMode::Zoroz);
    emit linkedActorProfileIdChanged(QString());
}

void McActionSettings::setLinkedActorProfileId(const QString& id) {
    // Checked before the id, so even an empty id is refused in this mode; the tracks have to be
    // removed first.
    if (m_data.actionTakeMode == ActionTakeMode::ZorozUseActorProfile) {
        vorn::log::warning("Action take mode is ZorozUseActorProfile");
        return;
    }
    if (id == m_data.linkedActorProfileId)
        return;
    if (id.isEmpty()) {
        // Linking "no profile" would leave the take in "ActorProfile" mode without a profile, a state
        // no operation leaves again; it means removing the link.
        removeLinkedActorProfile();
        return;
    }
    m_data.linkedActorProfileId = id;
    setMode(ActionTakeMode::ActorProfile);
    // A profile is measured from one person, without fingers or props.
    setNumActors(1);
    setBallTracking(false);
    setHandTracking(false);
    // Sent last, when the mode, the actor count and both tracking options already fit the profile.
    // The mode signal comes earlier, while those three may still have their old values.
    emit linkedActorProfileIdChanged(id);
}

void McActionSettings::setRig(const QString& name, const QString& source) {
    McRig rig;
    rig.name = name;
    rig.source = source;
    // Compares complete rigs; the new one starts from a default McRig with only name and source
    // filled in.
    if (rig == m_data.rig)
        return;
    m_data.rig = rig;
    emit rigChanged(name, source);
}

void McActionSettings::addTrackConfig(const QString& actorProfileId) {
    if (m_data.actionTakeMode == ActionTakeMode::ActorProfile) {
        vorn::log::warning("Action take mode is ActorProfile");
        return;
    }
    if (isActorProfileUsedByTrackConfig(actorProfileId)) {
        vorn::log::warning("Actor profile {} is already used by a track", actorProfileId);
        return;
    }
    // With numActors at 2, the third track is refused.
    if (m_data.tracksConfigs.size() >= m_data.numActors) {
        vorn::log::warning("Number of tracks reached the limit {}", m_data.numActors);
        return;
    }
    // The search starts at the number of tracks and goes up to the first free id. With tracks 0, 1
    // and 2, removing 0 leaves two, 2 is taken, and the new track gets 3. Ids can therefore have
    // gaps and are not positions.
    int trackId = m_data.tracksConfigs.size();
    while (m_data.tracksConfigs.contains(trackId))
        ++trackId;
    TrackConfig cfg;
    cfg.trackId = trackId;
    cfg.actorProfileId = actorProfileId;
    m_data.tracksConfigs.insert(trackId, cfg);
    setMode(ActionTakeMode::ZorozUseActorProfile);
    emit trackConfigAdded(trackId);
}

void McActionSettings::removeTrackConfig(int trackId) {
    if (!m_data.tracksConfigs.remove(trackId)) {
        vorn::log::error("Track {} not found", trackId);
        return;
    }
    // Removing one of two tracks keeps the mode and so sends no mode signal; removing the last one
    // returns to Zoroz.
    setMode(m_data.tracksConfigs.isEmpty() ? ActionTakeMode::Zoroz : ActionTakeMode::ZorozUseActorProfile);
    emit trackConfigRemoved(trackId);
}

// The pointer leads into the map's own entry, so use it before tracks are added or removed.
TrackConfig* McActionSettings::trackOrLog(int trackId) {
    TrackConfig* t = m_data.tracksConfigs.find(trackId);
    if (!t)
        vorn::log::error("Track {} not found", trackId);
    return t;
}

const TrackConfig* McActionSettings::trackOrLog(int trackId) const {
    // The non-const version only looks up and logs, so casting const away changes nothing, and the
    // result is const again.
    return const_cast<McActionSettings*>(this)->trackOrLog(trackId);
}

bool McActionSettings::isActorProfileUsedByTrackConfig(const QString& actorProfileId) const {
    for (const auto& [id, cfg] : m_data.tracksConfigs)
        if (cfg.actorProfileId == actorProfileId)
            return true;
    return false;
}

QString McActionSettings::getTrackActorProfileId(int trackId) const {
    const TrackConfig* t = m_data.tracksConfigs.find(trackId);
    // An unknown track gives an empty text without a log entry, the same answer as a track whose
    // profile id is empty.
    return t ? t->actorProfileId : QString();
}

namespace {
QVariantMap boxMap(const CamBBox& box) {
    // setTrackConfigCamBox() reads the same four keys, so a renamed key has to change in both
    // places.
    return {{"nx", box.bbox[0]}, {"ny", box.bbox[1]}, {"nw", box.bbox[2]}, {"nh", box.bbox[3]}};
}
} // namespace

QVariantList McActionSettings::getTrackConfigsCamBBoxes(const QString& cameraId) const {
    QVariantList out;
    for (const auto& [id, cfg] : m_data.tracksConfigs) {
        // Tracks without a box for this camera are left out, so the result can be shorter than the
        // track list; trackId tells which track a box belongs to.
        if (const CamBBox* box = cfg.camBBoxes.find(cameraId)) {
            QVariantMap m = boxMap(*box);
            m.insert("trackId", id);
            out.append(m);
        }
    }
    return out;
}

QVariant McActionSettings::getTrackConfigCamBBox(int trackId, const QString& cameraId) const {
    const TrackConfig* t = m_data.tracksConfigs.find(trackId);
    const CamBBox* box = t ? t->camBBoxes.find(cameraId) : nullptr;
    // An unknown track and a missing box give the same answer, which QML sees as null; a default
    // QVariant would arrive there as undefined.
    if (!box)
        return QVariant::fromValue(nullptr);
    return boxMap(*box);
}

void McActionSettings::removeTrackConfigCamBox(int trackId, const QString& cameraId) {
    TrackConfig* t = trackOrLog(trackId);
    if (!t)
        return;
    // The change signal is sent only if a box was really removed.
    if (!t->camBBoxes.remove(cameraId)) {
        vorn::log::error("Camera {} not found", cameraId);
        return;
    }
    emit trackConfigChanged(trackId);
}

void McActionSettings::setTrackConfigCamBox(int trackId, const QString& cameraId, const QVariantMap& bbox) {
    TrackConfig* t = trackOrLog(trackId);
    if (!t)
        return;
    CamBBox box;
    box.cameraId = cameraId;
    // A missing key counts as 0, and so does a value that cannot be converted to a number.
    box.bbox = {bbox.value("nx", 0.0).toDouble(), bbox.value("ny", 0.0).toDouble(),
                bbox.value("nw", 0.0).toDouble(), bbox.value("nh", 0.0).toDouble()};
    t->setCamBBox(cameraId, box);
    emit trackConfigChanged(trackId);
}

bool McActionSettings::isTrackConfigValid(int trackId) const {
    const TrackConfig* t = m_data.tracksConfigs.find(trackId);
    // An unknown track is simply not valid and is not logged, unlike in getTrackConfigIsShow().
    return t && t->isValid();
}

int McActionSettings::getTrackConfigNumCamBBoxes(int trackId) const {
    const TrackConfig* t = m_data.tracksConfigs.find(trackId);
    return t ? t->numCamBBoxes() : 0;
}

void McActionSettings::setTrackConfigActorProfileId(int trackId, const QString& actorProfileId) {
    TrackConfig* t = trackOrLog(trackId);
    if (!t)
        return;
    // There is no comparison with the old value, so setting the same profile again still emits the
    // signal. The take mode stays as it is.
    t->actorProfileId = actorProfileId;
    emit trackConfigChanged(trackId);
}

bool McActionSettings::getTrackConfigIsShow(int trackId) const {
    const TrackConfig* t = trackOrLog(trackId);
    // An unknown track is logged by trackOrLog() and counts as not shown.
    return t && t->isShow;
}

void McActionSettings::setTrackConfigIsShow(int trackId, bool isShow) {
    TrackConfig* t = trackOrLog(trackId);
    if (!t)
        return;
    t->isShow = isShow;
    emit trackConfigChanged(trackId);
}

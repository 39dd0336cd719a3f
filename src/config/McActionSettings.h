#pragma once
// Settings of an action take: actors, tracking options, model, rig, and either the actor profile the
// take creates ("ActorProfile" mode) or the track configurations that identify actors by their
// profiles ("ZorozUseActorProfile" mode). The two modes exclude each other; refused changes are logged
// and change nothing.

#include "McActionSettingsData.h"
#include "McBaseSettings.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class McActionSettings : public McBaseSettings {
    Q_OBJECT
    Q_PROPERTY(QString actionTakeMode READ getActionTakeMode NOTIFY actionTakeModeChanged)
    Q_PROPERTY(QString linkedActorProfileId READ getLinkedActorProfileId NOTIFY linkedActorProfileIdChanged)
    Q_PROPERTY(QVariant zorozModel READ qmlZorozModel WRITE setQmlZorozModel NOTIFY zorozModelChanged)
    Q_PROPERTY(int numActors READ getNumActors WRITE setNumActors NOTIFY numActorsChanged)
    Q_PROPERTY(bool handTracking READ getHandTracking WRITE setHandTracking NOTIFY handTrackingChanged)
    Q_PROPERTY(bool ballTracking READ getBallTracking WRITE setBallTracking NOTIFY ballTrackingChanged)

public:
    explicit McActionSettings(QObject* parent = nullptr);

    const McActionSettingsData& settingsData() const { return m_data; }
    nlohmann::ordered_json toMap() const { return m_data.to_dict(); }
    // A bad base member throws recordjson::RecordReadError and changes nothing. A bad action member is
    // logged ("Error loading action settings data: ..."); the members read before it keep what was just
    // read and the rest keep their previous values. Loading emits no signals.
    void loadFromMap(const nlohmann::ordered_json& map);

    QString getActionTakeMode() const { return m_data.actionTakeMode; }
    QString getLinkedActorProfileId() const { return m_data.linkedActorProfileId; }
    const McRig& getRig() const { return m_data.rig; }
    const TrackConfigMap& getTracksConfigs() const { return m_data.tracksConfigs; }

    // Stored exactly as written ("m1" stays "m1" until the take is loaded again).
    QString getZorozModel() const { return m_data.zorozModel; }
    void setZorozModel(const QString& model);
    QVariant qmlZorozModel() const { return m_data.zorozModel; }
    void setQmlZorozModel(const QVariant& model) { setZorozModel(model.toString()); }
    int getNumActors() const { return m_data.numActors; }
    void setNumActors(int n);
    bool getHandTracking() const { return m_data.handTracking; }
    void setHandTracking(bool on);
    bool getBallTracking() const { return m_data.ballTracking; }
    void setBallTracking(bool on);

    Q_INVOKABLE bool isLinkedActorProfile() const { return !m_data.linkedActorProfileId.isEmpty(); }
    Q_INVOKABLE void removeLinkedActorProfile();
    // An empty id removes the link (as removeLinkedActorProfile does).
    Q_INVOKABLE void setLinkedActorProfileId(const QString& id);

    Q_INVOKABLE QVariantMap getRigProps() const { return m_data.rig.toVariantMap(); }
    Q_INVOKABLE void setRig(const QString& name, const QString& source);

    Q_INVOKABLE QList<int> getTrackConfigIds() const { return m_data.tracksConfigs.keys(); }
    Q_INVOKABLE void addTrackConfig(const QString& actorProfileId);
    Q_INVOKABLE void removeTrackConfig(int trackId);
    Q_INVOKABLE bool isActorProfileUsedByTrackConfig(const QString& actorProfileId) const;
    Q_INVOKABLE QString getTrackActorProfileId(int trackId) const;
    Q_INVOKABLE QVariantList getTrackConfigsCamBBoxes(const QString& cameraId) const;
    Q_INVOKABLE QVariant getTrackConfigCamBBox(int trackId, const QString& cameraId) const;
    Q_INVOKABLE void removeTrackConfigCamBox(int trackId, const QString& cameraId);
    Q_INVOKABLE void setTrackConfigCamBox(int trackId, const QString& cameraId, const QVariantMap& bbox);
    Q_INVOKABLE bool isTrackConfigValid(int trackId) const;
    Q_INVOKABLE int getTrackConfigNumCamBBoxes(int trackId) const;
    Q_INVOKABLE void setTrackConfigActorProfileId(int trackId, const QString& actorProfileId);
    Q_INVOKABLE bool getTrackConfigIsShow(int trackId) const;
    Q_INVOKABLE void setTrackConfigIsShow(int trackId, bool isShow);
    Q_INVOKABLE int getNumTracksConfigs() const { return m_data.tracksConfigs.size(); }

signals:
    void trackConfigAdded(int trackId);
    void trackConfigRemoved(int trackId);
    void trackConfigChanged(int trackId);
    void linkedActorProfileIdChanged(const QString& id);
    void actionTakeModeChanged(const QString& mode);
    void rigChanged(const QString& name, const QString& source);
    void ballTrackingChanged();
    void handTrackingChanged();
    void numActorsChanged();
    // actionTimesChanged() comes from McBaseSettings.
    void zorozModelChanged();

protected:
    BaseSettingsData& base() override { return m_data; }
    const BaseSettingsData& base() const override { return m_data; }

private:
    void setMode(const QString& mode);
    // The track, or nullptr after logging "Track <id> not found".
    TrackConfig* trackOrLog(int trackId);
    const TrackConfig* trackOrLog(int trackId) const;

    McActionSettingsData m_data;
};

#pragma once
// The record of a local action run: adds the tracking configurations handed to the run and the actor
// profile it produces.

#include "ActionBaseRunData.h"

class ActionLocalRunData : public ActionBaseRunData {
    Q_OBJECT
public:
    using ActionBaseRunData::ActionBaseRunData;

    // An object keyed by configuration id; saves without a change test.
    Json getActionTakeInputActorProfileCfgs() const { return get(m_actionTakeInputActorProfileCfgs); }
    void setActionTakeInputActorProfileCfgs(const Json& value);
    QString getActionTakeOutputActorProfileId() const { return get(m_actionTakeOutputActorProfileId); }
    void setActionTakeOutputActorProfileId(const QString& value) {
        setChanged(m_actionTakeOutputActorProfileId, value);
    }

    Json to_dict() const override;
    void from_dict(const Json& map) override;

private:
    Json m_actionTakeInputActorProfileCfgs = Json::object();
    QString m_actionTakeOutputActorProfileId;
};

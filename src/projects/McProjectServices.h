#pragma once
// What a project is given by whoever opens it (the application manager): the video manager that holds
// its videos and the cloud account that a cloud project asks about models. The project never reaches for
// the services above it itself.

#include "McZorozModel.h"

#include <QList>
#include <QString>
#include <QStringList>

class McVideoManager;

// What a cloud project asks of the cloud account.
class McCloudAccount {
public:
    virtual ~McCloudAccount() = default;
    // The model a new action take of a cloud project starts with.
    virtual QString getDefaultZorozMultiCamModel() const = 0;
    // Whether the user may choose another model for a cloud take.
    virtual bool getCanChangeMultiCamZorozModel() const = 0;
    // Whether a user is signed in.
    virtual bool getIsAuthorized() const = 0;
    // The account's models and rig names; they block on the network (worker threads only) and throw
    // when the cloud cannot answer.
    virtual QList<McZorozModel> listCloudZorozModels() const = 0;
    virtual QStringList listCloudRigNames() const = 0;
};

struct McProjectServices {
    // Null: McVideoManager::Instance().
    McVideoManager* videoManager = nullptr;
    // Null: a cloud project answers as for a signed-out account (model "M1", not changeable).
    const McCloudAccount* cloudAccount = nullptr;
};

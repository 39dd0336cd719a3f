#pragma once
// What a project is given by whoever opens it (the application manager): the video manager that holds
// its videos and the cloud account that a cloud project asks about models. The project never reaches for
// the services above it itself.

#include <QString>

class McVideoManager;

// What a cloud project asks of the cloud account.
class McCloudAccount {
public:
    virtual ~McCloudAccount() = default;
    // The model a new action take of a cloud project starts with.
    virtual QString getDefaultZorozMultiCamModel() const = 0;
    // Whether the user may choose another model for a cloud take.
    virtual bool getCanChangeMultiCamZorozModel() const = 0;
};

struct McProjectServices {
    // Null: McVideoManager::Instance().
    McVideoManager* videoManager = nullptr;
    // Null: a cloud project answers as for a signed-out account (model "M1", not changeable).
    const McCloudAccount* cloudAccount = nullptr;
};

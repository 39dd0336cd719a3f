#include "QmlRegistration.h"

#include "McActionSettings.h"
#include "McActorProfile.h"
#include "McCalib.h"
#include "McExtrinsicSettings.h"
#include "McFileUtil.h"
#include "McProject.h"
#include "McRunStatus.h"
#include "McTake.h"
#include "McTakeRun.h"
#include "McVideoPaintItem.h"

#include <QQmlEngine>

namespace vorn {

void registerQmlTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char* uri = "Zoroz";
    // Creatable types in their order: McCalib, McProject, McTake, McTakeRun, McExtrinsicSettings,
    // McActionSettings, McVideoPaintItem (each registered here as it joins), then McFileUtil.
    qmlRegisterModule(uri, 1, 0);
    qmlRegisterType<McCalib>(uri, 1, 0, "McCalib");
    qmlRegisterType<McProject>(uri, 1, 0, "McProject");
    qmlRegisterType<McTake>(uri, 1, 0, "McTake");
    qmlRegisterType<McTakeRun>(uri, 1, 0, "McTakeRun");
    qmlRegisterType<McExtrinsicSettings>(uri, 1, 0, "McExtrinsicSettings");
    qmlRegisterType<McActionSettings>(uri, 1, 0, "McActionSettings");
    qmlRegisterType<McVideoPaintItem>(uri, 1, 0, "McVideoPaintItem");
    qmlRegisterType<McFileUtil>(uri, 1, 0, "McFileUtil");
    // Profiles reach QML from the project (getActorProfile); the project makes them.
    qmlRegisterUncreatableType<McActorProfile>(uri, 1, 0, "McActorProfile",
                                               QStringLiteral("Actor profiles are made by the project"));
    // The run statuses: McRunStatus.Running, ..., and McRunStatus.fromText(model.runStatus).
    qmlRegisterSingletonType<McRunStatus>(
        uri, 1, 0, "McRunStatus", [](QQmlEngine*, QJSEngine*) -> QObject* { return new McRunStatus; });
}

} // namespace vorn

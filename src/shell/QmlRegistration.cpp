#include "QmlRegistration.h"

#include "McCalib.h"
#include "McFileUtil.h"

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
    qmlRegisterType<McFileUtil>(uri, 1, 0, "McFileUtil");
}

} // namespace vorn

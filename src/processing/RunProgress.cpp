/*
 * Turns the operations switched on in a run configuration into a progress value.
 */
#include "RunProgress.h"

namespace vorn::processing {

QStringList switchedOnOps(const formats::YamlDocument& runConfig) {
    QStringList out;
    for (const std::string& name : runConfig.keys("ops"))
        if (runConfig.get(formats::YamlPath{"ops", name}) == nlohmann::ordered_json(true))
            out << QString::fromStdString(name);
    return out;
}

int opsProgress(const QStringList& switchedOn, const QString& operation, int base) {
    const qsizetype i = switchedOn.indexOf(operation);
    if (i < 0 || switchedOn.isEmpty())
        return 10;
    // The result stays below base + 80: with four operations, the third (i = 2) at base 20 gives
    // 20 + 40 = 60.
    return base + int(double(i) / double(switchedOn.size()) * 80.0);
}

} // namespace vorn::processing

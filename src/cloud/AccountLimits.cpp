/*
 * Asks the billing service for one product's limits and turns the JSON answer into an
 * AccountLimits. The call blocks until the request ends, and a failure shows only in the log: the
 * caller gets the default values and no error. A 200 answer holding an object counts as success
 * even when fields are absent or of the wrong type, since each field falls back on its own.
 */
#include "AccountLimits.h"

#include "CloudHttp.h"
#include "Log.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace vorn::cloud {

AccountLimits fetchAccountLimits(const QString& billingUrl, const QString& productId,
                                 const QString& accessToken, int timeoutSeconds) {
    using json = nlohmann::json;
    const AccountLimits defaults;
    // Stays "unknown" until an HTTP answer arrives, so the log line tells a failed connection from
    // a refusal by the service.
    std::string status = "unknown", body;
    try {
        const QString url = billingUrl + QStringLiteral("/product/") +
                            QString::fromLatin1(QUrl::toPercentEncoding(productId));
        const HttpTarget target = parseHttpUrl(url.toStdString());
        auto client = makeHttpClient(target, {10, timeoutSeconds, timeoutSeconds});
        const httplib::Result res =
            client->Get(target.path, {{"accept", "application/json"},
                                      {"Authorization", "Bearer " + accessToken.toStdString()}});
        if (!res) {
            body = describeHttpFailure(*client, res.error(), target);
        } else {
            status = std::to_string(res->status);
            // The cut to 500 bytes is for the log line only; the parser below gets the whole body.
            body = res->body.substr(0, 500);
            // The last argument turns parse exceptions off: malformed text gives a discarded
            // value, is_object() is then false and the defaults are returned.
            const json obj = json::parse(res->body, nullptr, false);
            if (res->status == 200 && obj.is_object()) {
                AccountLimits l;
                auto text = [&](const char* k, std::string d) {
                    return obj.contains(k) && obj[k].is_string() ? obj[k].get<std::string>() : d;
                };
                auto integer = [&](const char* k, int d) {
                    return obj.contains(k) && obj[k].is_number_integer() ? obj[k].get<int>() : d;
                };
                l.defaultModel = text("default_zoroz_model_multicam", "M1");
                // Only a JSON true grants the change; an absent key, null or the string "true"
                // leaves it off.
                l.canChangeModel = obj.contains("can_change_multicam_zoroz_model") &&
                                   obj["can_change_multicam_zoroz_model"].is_boolean() &&
                                   obj["can_change_multicam_zoroz_model"].get<bool>();
                // The fallback of -1 lets acceptsCameras() pass any number, whereas an answer of 8
                // accepts 8 and refuses 9.
                l.maxCameras = integer("max_multicam_cameras", -1);
                l.maxActors = integer("max_multicam_actors", -1);
                return l;
            }
        }
    } catch (const std::exception& e) {
        body = e.what();
    }
    log::error("Failed to retrieve default mocap model: {} - {}", status, body);
    return defaults;
}

} // namespace vorn::cloud

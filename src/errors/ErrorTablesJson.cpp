/*
 * Turns the registered error tables into one JSON document. opsErrorTablesJson() takes the
 * operation names in order, looks each up in codes(), and writes the default and the member
 * entries through errorCodeJson(), so both have the same shape.
 */
#include "ErrorTablesJson.h"

#include "OpsErrorCodes.h"
#include "OpsErrorRegistry.h"

namespace vorn::errors {

Info errorCodeJson(const BaseErrorCode& entry) {
    Info j = Info::object();
    j["code"] = entry.code;
    j["message"] = entry.message;
    j["is_display"] = entry.is_display;
    // Anything but an array under the key becomes an empty list, so a reader can rely on the type.
    const auto it = entry.info.is_object() ? entry.info.find(SUGGESTIONS_LITERAL) : entry.info.end();
    j["suggestions"] = it != entry.info.end() && it->is_array() ? *it : Info::array();
    return j;
}

Info opsErrorTablesJson() {
    Info tables = Info::object();
    for (const auto op : allOperationNames()) {
        const auto name = std::string(toString(op));
        const auto it = codes().find(name);
        if (it == codes().end())
            continue; // falls back to the unknown table at lookup, as in the application
        const BaseEngineOpsErrorCode& table = *it->second;
        Info entries = Info::array();
        for (const auto* entry : table.members())
            entries.push_back(errorCodeJson(*entry));
        Info t = Info::object();
        t["operation"] = name;
        // The default is written out in full here, so a reader need not search the entries for it.
        t["default"] = errorCodeJson(table.default_error_code());
        t["entries"] = std::move(entries);
        t["engine_error_text"] = map_error_code_to_message(table);
        tables[name] = std::move(t);
    }
    Info doc = Info::object();
    doc["tables"] = std::move(tables);
    doc["unknown"] = std::string(toString(OpsUnknownOperationErrorCodes::instance().operation_name()));
    return doc;
}

} // namespace vorn::errors

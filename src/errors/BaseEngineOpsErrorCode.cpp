/*
 * Supplies the behaviour that the concrete error tables share: a code lookup that walks whatever
 * members() returns, and the failure text built from a table's default entry. The base itself has
 * no entries, and asking it for an operation or a default entry throws.
 */
#include "BaseEngineOpsErrorCode.h"

#include "PyRepr.h"

namespace vorn::errors {

OperationNames BaseEngineOpsErrorCode::operation_name() const {
    throw NotImplementedError(std::string(name()) + ".operation_name() is not implemented");
}

const BaseErrorCode& BaseEngineOpsErrorCode::default_error_code() const {
    throw NotImplementedError(std::string(name()) + ".default_error_code() is not implemented");
}

const std::vector<const BaseErrorCode*>& BaseEngineOpsErrorCode::members() const {
    static const std::vector<const BaseErrorCode*> none;
    return none;
}

const BaseErrorCode* BaseEngineOpsErrorCode::find(std::string_view code) const {
    // A linear walk, so of two entries with the same code the first listed wins.
    for (const auto* entry : members())
        if (entry->code == code)
            return entry;
    return nullptr;
}

std::string map_error_code_to_message(const BaseEngineOpsErrorCode& table) {
    const BaseErrorCode& entry = table.default_error_code();
    std::string text = "\n" + entry.code + "\nSuggestions:\n";
    // Info that is not an object, or that lacks the key, leaves the heading with no lines under
    // it.
    if (entry.info.is_object()) {
        const auto it = entry.info.find(SUGGESTIONS_LITERAL);
        if (it != entry.info.end()) {
            // A lone text is one suggestion, not a list of its characters.
            const Info list = it->is_array() ? *it : it->is_null() ? Info::array() : Info::array({*it});
            for (const auto& s : list)
                text += (s.is_string() ? s.get<std::string>() : pyRepr(s)) + "\n";
        }
    }
    text += "Message: \n" + entry.message;
    return text;
}

} // namespace vorn::errors

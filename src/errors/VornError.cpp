// Provisional implementation; the error library replaces it with the full rules.
#include "VornError.h"

namespace vorn::errors {

VornError::VornError(const BaseErrorCode& code, const Info& info, const std::optional<std::string>& message,
                     std::optional<bool> isDisplay, const Info& data)
    : m_code(code)
    , m_info(info.is_object() && !info.empty() ? info : code.info)
    , m_message(message && !message->empty() ? *message : code.message)
    , m_isDisplay(isDisplay.value_or(code.is_display))
    , m_data(data.is_object() && !data.empty() ? data : Info::object()) {
    m_text = toString();
}

std::string VornError::toString() const {
    return "('" + m_message + "', '" + m_code.code + "', " + m_info.dump() + ", " +
           (m_isDisplay ? "True" : "False") + ", " + m_data.dump() + ")";
}

} // namespace vorn::errors

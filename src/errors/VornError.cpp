#include "VornError.h"

#include "DefaultErrorCodes.h"
#include "PyRepr.h"

namespace vorn::errors {

namespace {

// "Given and not empty", as the construction rules use it: null, {} and [] count as not given.
bool given(const Info& value) {
    return !value.is_null() && !value.empty();
}

} // namespace

const std::string& VornError::default_message() {
    static const std::string message = get_default_message();
    return message;
}

VornError::VornError(const BaseErrorCode& code, const Info& info, const std::optional<std::string>& message,
                     std::optional<bool> isDisplay, const Info& data)
    : m_code(code)
    , m_info(given(info) ? info : code.info)
    , m_isDisplay(isDisplay.value_or(code.is_display))
    , m_data(given(data) ? data : Info::object()) {
    if (!m_isDisplay)
        m_message = default_message(); // a hidden error never carries an internal message
    else if (message && !message->empty())
        m_message = *message;
    else if (!code.message.empty())
        m_message = code.message;
    else
        m_message = default_message();
    m_text = toString();
}

std::string VornError::toString() const {
    return "(" + pyReprText(m_message) + ", " + pyReprText(m_code.code) + ", " + pyRepr(m_info) + ", " +
           (m_isDisplay ? "True" : "False") + ", " + pyRepr(m_data) + ")";
}

} // namespace vorn::errors

#pragma once
// The error type that background work throws and the edge of a task, job or invokable catches.

#include "BaseErrorCode.h"

#include <exception>
#include <optional>
#include <string>

namespace vorn::errors {

class VornError : public std::exception {
public:
    // Construction rules: an empty info or data, or an empty message, is as good as none; a hidden
    // error (is_display false) always carries the generic message.
    VornError() = default; // an empty error, so that the type can travel in queued signals
    explicit VornError(const BaseErrorCode& code, const Info& info = Info(),
                       const std::optional<std::string>& message = std::nullopt,
                       std::optional<bool> isDisplay = std::nullopt, const Info& data = Info());

    const BaseErrorCode& code() const { return m_code; }
    const std::string& codeText() const { return m_code.code; }
    const Info& info() const { return m_info; }
    const std::string& message() const { return m_message; }
    bool isDisplay() const { return m_isDisplay; }
    const Info& data() const { return m_data; }

    // ('message', 'code', {info}, True, {data}) with texts quoted as Python's repr quotes them.
    std::string toString() const;
    // The generic message, computed once for the whole type.
    static const std::string& default_message();
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    BaseErrorCode m_code;
    Info m_info = Info::object();
    std::string m_message;
    bool m_isDisplay = true;
    Info m_data = Info::object();
    std::string m_text;
};

} // namespace vorn::errors

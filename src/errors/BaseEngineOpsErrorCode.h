#pragma once
// The error table of one engine operation, and the engine error text built from it.

#include "BaseErrorCode.h"
#include "OperationNames.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::errors {

// Raised by the base table, which belongs to no operation.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Each concrete table is a singleton (`instance()`) whose entries are its members; the registry
// holds pointers to those singletons.
class BaseEngineOpsErrorCode {
public:
    virtual ~BaseEngineOpsErrorCode() = default;

    // The table's class name, e.g. "OpsCalibrateErrorCodes".
    virtual std::string_view name() const { return "BaseEngineOpsErrorCode"; }
    // The operation this table covers; the base throws NotImplementedError.
    virtual OperationNames operation_name() const;
    // The entry a failed run of the operation shows; the base throws NotImplementedError.
    virtual const BaseErrorCode& default_error_code() const;
    // Every entry in declaration order; the default entry is one of them.
    virtual const std::vector<const BaseErrorCode*>& members() const;

    // The entry with that code text, or nullptr.
    const BaseErrorCode* find(std::string_view code) const;

protected:
    BaseEngineOpsErrorCode() = default;
    BaseEngineOpsErrorCode(const BaseEngineOpsErrorCode&) = delete;
    BaseEngineOpsErrorCode& operator=(const BaseEngineOpsErrorCode&) = delete;
};

// The text a failed local run shows for the table's default entry:
// "\n<code>\nSuggestions:\n<one line per suggestion>Message: \n<message>".
std::string map_error_code_to_message(const BaseEngineOpsErrorCode& table);

} // namespace vorn::errors

#pragma once
// The registry `codes`: operation name text -> the error table of that engine operation.

#include "BaseEngineOpsErrorCode.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::errors {

using OpsErrorRegistry = std::map<std::string, const BaseEngineOpsErrorCode*, std::less<>>;

// Every operation error table of the library, in the order of OperationNames.
const std::vector<const BaseEngineOpsErrorCode*>& allOpsErrorTables();

// A registry of the given tables under the text of their operation_name(); a later table with the
// same operation name replaces an earlier one.
OpsErrorRegistry buildOpsRegistry(std::span<const BaseEngineOpsErrorCode* const> tables);

// The registry of all tables of the library, filled once on first use (thread-safe).
const OpsErrorRegistry& codes();

// The table for an operation name as the engine reports it; OpsUnknownOperationErrorCodes for an
// empty name, a name that is no operation, or an operation without a table.
const BaseEngineOpsErrorCode& opsErrorCodesFor(std::string_view operationName);
const BaseEngineOpsErrorCode& opsErrorCodesFor(OperationNames operation);

} // namespace vorn::errors

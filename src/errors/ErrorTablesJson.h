#pragma once
// The engine operation error tables as one JSON document, for the engine launcher:
// {"tables": {"<operation>": {"operation", "default", "entries", "engine_error_text"}, ...},
//  "unknown": "OpsUnknown"}

#include "BaseErrorCode.h"

namespace vorn::errors {

// {"code", "message", "is_display", "suggestions"} of one entry.
Info errorCodeJson(const BaseErrorCode& entry);

// The whole document, tables in the order of OperationNames.
Info opsErrorTablesJson();

} // namespace vorn::errors

// Links vorn_errors alone and refers to no table by name: only the lookup by operation name text.
#include "OperationNames.h"
#include "OpsErrorRegistry.h"

#include <cstdio>
#include <string>

using namespace vorn::errors;

// Looks up each operation's error table by the operation's text name and checks that the table
// found belongs to that operation; any mismatch makes the process return 1.
int main() {
    int failures = 0;
    for (const auto op : allOperationNames()) {
        const std::string name(toString(op));
        const auto& table = opsErrorCodesFor(name);
        if (table.operation_name() != op) {
            std::fprintf(stderr, "FAIL: '%s' gives %s\n", name.c_str(), std::string(table.name()).c_str());
            ++failures;
        }
    }
    // Catches a registered table that no operation leads to, which the loop above can't notice.
    if (codes().size() != allOperationNames().size()) {
        std::fprintf(stderr, "FAIL: %zu tables registered, %zu operations\n", codes().size(),
                     allOperationNames().size());
        ++failures;
    }
    std::printf("%zu operations, %zu tables registered, %d failures\n", allOperationNames().size(),
                codes().size(), failures);
    return failures == 0 ? 0 : 1;
}

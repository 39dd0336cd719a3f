#pragma once

namespace vorn {
// Registers the creatable C++ types under the import "Zoroz" 1.0, in their fixed order. The application
// and the Qt Quick tests call it once.
void registerQmlTypes();
} // namespace vorn

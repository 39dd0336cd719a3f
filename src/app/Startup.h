#pragma once

namespace vorn {
// The whole start-up sequence of the application, in order; returns the process exit status.
int runApplication(int argc, char** argv);
} // namespace vorn

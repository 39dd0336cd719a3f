#pragma once
// Versions of this program and of the parts it works with, and where the installed engine came from.

#include <QString>

namespace vorn {

// Fixed at build time; "Dev Version" when the build carries none.
QString getAppVersion();
// The installed engine package's version: "Unknown" when the query fails, "" when it cannot run.
QString getEngineVersion();
// The installed cloud API client component's version, "Unknown" when it is not available.
QString getApiSdkVersion();

// The source lines of the installed version in `apt-cache policy <package>`.
QString getInstalledAptSource(const QString& packageName);
// The scan of one `apt-cache policy` output (exposed for tests).
QString parseInstalledAptSource(const QString& policyOutput);

} // namespace vorn

#pragma once
// Small functions the whole program shares: versions, system information, file URLs, dates.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorn {

// A "file:" URL becomes its percent-decoded local path; any other text comes back unchanged.
QString file_url_to_local_path(const QString& text);

// True for the video extensions the program recognises anywhere: .mp4, .avi, .mov, .flv, .wmv, .mkv in
// any letter case. Folder scans, dropped files and the project's videos folder all use this one list.
bool isVideo(const QString& path);

bool isOsWindows();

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

// The machine description, computed once per process (thread-safe); later calls return the same map.
// Collecting it runs outside commands (the package database and lists, the GPU query), which costs up
// to a second: the first call pays it unless startSystemInfoQuery() has already had it collected.
QVariantMap getSystemInfo();
// Has the thread pool collect the system information now, so that later calls find it ready; returns
// at once (only the first call starts anything).
void startSystemInfoQuery();

// Now, local time, ISO 8601 without zone: 2026-12-20T19:55:26.123456 (no fraction when it is zero).
QString getCurrentDate();
QString formatIsoDate(const QDateTime& dt);
// Reads the stored form with or without the fraction (and with a zone, should one appear).
std::optional<QDateTime> parseIsoDate(const QString& text);

// True for "1" or "true" in any letter case.
bool isTruthySwitch(const QString& value);

} // namespace vorn

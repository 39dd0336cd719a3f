#pragma once
// What machine and system the program runs on, as the diagnosis and the take records store it.

#include <QString>
#include <QVariantMap>

namespace vorn {

bool isOsWindows();

// True for "1" or "true" in any letter case.
bool isTruthySwitch(const QString& value);

// The machine description, computed once per process (thread-safe); later calls return the same map.
// Collecting it runs outside commands (the package database and lists, the GPU query), which costs up
// to a second: the first call pays it unless startSystemInfoQuery() has already had it collected.
QVariantMap getSystemInfo();
// Has the thread pool collect the system information now, so that later calls find it ready; returns
// at once (only the first call starts anything).
void startSystemInfoQuery();

} // namespace vorn

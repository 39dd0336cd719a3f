#pragma once
// What machine and system the program runs on, as the diagnosis and the take records store it.

#include <QString>
#include <QVariantMap>

namespace vorn {

bool isOsWindows();

// True for "1" or "true" in any letter case.
bool isTruthySwitch(const QString& value);

// The machine description, computed once per process (thread-safe); later calls return the same map.
QVariantMap getSystemInfo();

} // namespace vorn

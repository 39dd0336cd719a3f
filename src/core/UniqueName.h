#pragma once
// New names and ids that nothing uses yet: the first candidate that `taken` does not claim.

#include <QString>

#include <functional>

namespace vorn {

using NameTaken = std::function<bool(const QString&)>;

// Without a first number: stem itself, then stem_1, stem_2, ... ("Take" -> "Take_1").
// With one (>= 0): stem followed by that number, the next, ... ("take_" from 3 -> "take_3", "take_4").
QString uniqueName(const QString& stem, const NameTaken& taken, qsizetype firstNumber = -1);

} // namespace vorn

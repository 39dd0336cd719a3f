#pragma once
// The kind of a take. A take stores its type as the plain text value; "" means not set.

#include <QString>

#include <optional>

enum class TakeType { Intrinsic, Extrinsic, Action, Mono, Undefined };

// "Intrinsic", "Extrinsic", "Action", "Mono" or "".
QString takeTypeValue(TakeType type);
// The member for a stored text; nothing for a text that is none of the five values.
std::optional<TakeType> takeTypeFromValue(const QString& value);

#pragma once
// The one date form stored in files: ISO 8601 local time with six fractional digits.

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn {

// Now, local time, ISO 8601 without zone: 2026-12-20T19:55:26.123456 (no fraction when it is zero).
QString getCurrentDate();
QString formatIsoDate(const QDateTime& dt);
// Reads the stored form with or without the fraction (and with a zone, should one appear).
std::optional<QDateTime> parseIsoDate(const QString& text);

} // namespace vorn

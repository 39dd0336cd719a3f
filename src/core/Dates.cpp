/*
 * Converts between QDateTime and the zoneless text form. Both writers give local wall-clock time
 * and drop a zero fraction; the reader accepts their output and converts text that carries a zone
 * to local time, so its results are all local.
 */
#include "Dates.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>

namespace vorn {

QString formatIsoDate(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    QString s = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Millisecond clock: the six digits end in 000; a zero fraction is left out altogether.
    const int ms = local.time().msec();
    // 7 ms becomes 7000, padded to ".007000".
    if (ms != 0)
        s += QStringLiteral(".%1").arg(ms * 1000, 6, 10, QLatin1Char('0'));
    return s;
}

QString getCurrentDate() {
    // Microseconds come from the system clock; QDateTime itself stops at milliseconds.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Whole seconds and fraction come from the same clock reading, so they cannot disagree:
    // 1500250 µs gives 1000 ms here and ".500250" below.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000000 * 1000).toLocalTime();
    QString s = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int fraction = int(us % 1000000);
    if (fraction != 0)
        s += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return s;
}

std::optional<QDateTime> parseIsoDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[T "
                       "](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    // Padding before the cut scales short fractions: "5" becomes "5000", then 500 ms. Digits past
    // the third are cut off, not rounded.
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    // The pattern only checks digit counts, so month 13 or hour 25 is rejected here. Missing
    // seconds read as 0.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    QString z = zone;
    z.remove(':');
    const int sign = z.startsWith('-') ? -1 : 1;
    // "+05:30" is "+0530" by now and gives 5 * 3600 + 30 * 60 = 19800 seconds; "-0800" gives
    // -28800.
    const int offset = sign * (z.mid(1, 2).toInt() * 3600 + z.mid(3, 2).toInt() * 60);
    return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

} // namespace vorn

/*
 * Tries numbered candidates in order until the predicate rejects one as taken; it has no upper
 * limit, so the predicate must turn false at some point.
 */
#include "UniqueName.h"

namespace vorn {

QString uniqueName(const QString& stem, const NameTaken& taken, qsizetype firstNumber) {
    QString prefix = stem;
    if (firstNumber < 0) {
        if (!taken(stem))
            return stem;
        prefix += QLatin1Char('_');
        firstNumber = 1;
    }
    for (qsizetype n = firstNumber;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace vorn

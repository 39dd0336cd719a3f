/*
 * Gives access to the clap and action times in a record that the derived object supplies through
 * base(). No time is kept here, and the duration is worked out from the record at each read, so a
 * changed action start or end only has to emit actionTimesChanged. Since base() is pure virtual,
 * the constructor must not use it.
 */
#include "McBaseSettings.h"

#include <cmath>

namespace {
int wholeSeconds(double s) {
    return int(std::trunc(s));
}
} // namespace

McBaseSettings::McBaseSettings(QObject* parent)
    : QObject(parent) {}

void McBaseSettings::setIsSyncVideoWithClaps(bool value) {
    if (base().isSyncVideoWithClaps != value)
        base().isSyncVideoWithClaps = value;
}

void McBaseSettings::setFirstClapStartTimeSeconds(double seconds) {
    if (base().firstClapStartTimeSeconds != seconds)
        base().firstClapStartTimeSeconds = seconds;
}

void McBaseSettings::setLastClapEndTimeSeconds(double seconds) {
    if (base().lastClapEndTimeSeconds != seconds)
        base().lastClapEndTimeSeconds = seconds;
}

void McBaseSettings::setActionStartTimeSeconds(double seconds) {
    // The comparison is on the real value: with 2.9 stored QML reads 2, and writing that 2 back
    // stores 2.0 and emits.
    if (base().actionStartTimeSeconds == seconds)
        return;
    base().actionStartTimeSeconds = seconds;
    emit actionTimesChanged();
}

void McBaseSettings::setActionEndTimeSeconds(double seconds) {
    if (base().actionEndTimeSeconds == seconds)
        return;
    base().actionEndTimeSeconds = seconds;
    emit actionTimesChanged();
}

int McBaseSettings::getActionDurationMs() const {
    return int(base().actionDurationMs());
}

QString McBaseSettings::getActionDurationText() const {
    return durationText(base().actionDurationMs());
}

QString McBaseSettings::durationText(qint64 durationMs) {
    // Whole seconds are cut, not rounded: 65900 ms gives 65 and shows as "01:05". Minutes run on
    // past 59, as there is no hour field.
    const qint64 seconds = durationMs < 0 ? 0 : durationMs / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

int McBaseSettings::qmlFirstClapStartTimeSeconds() const {
    return wholeSeconds(base().firstClapStartTimeSeconds);
}
int McBaseSettings::qmlLastClapEndTimeSeconds() const {
    return wholeSeconds(base().lastClapEndTimeSeconds);
}
int McBaseSettings::qmlActionStartTimeSeconds() const {
    return wholeSeconds(base().actionStartTimeSeconds);
}
int McBaseSettings::qmlActionEndTimeSeconds() const {
    return wholeSeconds(base().actionEndTimeSeconds);
}

#pragma once
// Base of the calibration and action settings objects: the clap window and the stretch to process.
// QML sees the four times as whole seconds; inside they stay real, so code that sets a video's
// duration keeps its fraction.

#include "BaseSettingsData.h"

#include <QObject>
#include <QString>

class McBaseSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSyncVideoWithClaps READ getIsSyncVideoWithClaps WRITE setIsSyncVideoWithClaps)
    Q_PROPERTY(
        int firstClapStartTimeSeconds READ qmlFirstClapStartTimeSeconds WRITE setQmlFirstClapStartTimeSeconds)
    Q_PROPERTY(int lastClapEndTimeSeconds READ qmlLastClapEndTimeSeconds WRITE setQmlLastClapEndTimeSeconds)
    Q_PROPERTY(int actionStartTimeSeconds READ qmlActionStartTimeSeconds WRITE setQmlActionStartTimeSeconds)
    Q_PROPERTY(int actionEndTimeSeconds READ qmlActionEndTimeSeconds WRITE setQmlActionEndTimeSeconds)
    Q_PROPERTY(int actionDurationMs READ getActionDurationMs NOTIFY actionTimesChanged)
    Q_PROPERTY(QString actionDurationText READ getActionDurationText NOTIFY actionTimesChanged)

public:
    explicit McBaseSettings(QObject* parent = nullptr);

    bool getIsSyncVideoWithClaps() const { return base().isSyncVideoWithClaps; }
    double getFirstClapStartTimeSeconds() const { return base().firstClapStartTimeSeconds; }
    double getLastClapEndTimeSeconds() const { return base().lastClapEndTimeSeconds; }
    double getActionStartTimeSeconds() const { return base().actionStartTimeSeconds; }
    double getActionEndTimeSeconds() const { return base().actionEndTimeSeconds; }

    // Each stores only a different value; the action start and end then emit actionTimesChanged.
    void setIsSyncVideoWithClaps(bool value);
    void setFirstClapStartTimeSeconds(double seconds);
    void setLastClapEndTimeSeconds(double seconds);
    void setActionStartTimeSeconds(double seconds);
    void setActionEndTimeSeconds(double seconds);

    int getActionDurationMs() const;
    // MM:SS of the whole seconds of the duration, at least two digits each ("125:00"); a negative
    // duration (end before start) shows "00:00".
    QString getActionDurationText() const;
    static QString durationText(qint64 durationMs);

    // The whole-second forms QML reads and writes (truncated towards zero).
    int qmlFirstClapStartTimeSeconds() const;
    int qmlLastClapEndTimeSeconds() const;
    int qmlActionStartTimeSeconds() const;
    int qmlActionEndTimeSeconds() const;
    void setQmlFirstClapStartTimeSeconds(int seconds) { setFirstClapStartTimeSeconds(seconds); }
    void setQmlLastClapEndTimeSeconds(int seconds) { setLastClapEndTimeSeconds(seconds); }
    void setQmlActionStartTimeSeconds(int seconds) { setActionStartTimeSeconds(seconds); }
    void setQmlActionEndTimeSeconds(int seconds) { setActionEndTimeSeconds(seconds); }

signals:
    void actionTimesChanged();

protected:
    // The record of the derived object.
    virtual BaseSettingsData& base() = 0;
    virtual const BaseSettingsData& base() const = 0;
};

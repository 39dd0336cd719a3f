#pragma once
// The synchronised player of the loaded take's cameras, as QML sees it. The decoder link is not part of
// this build yet: the player stays STOPPED, opens no camera and says so in the log once.

#include "UnavailableNotice.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class McSyncMediaPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int timestampMs READ getTimestampMs NOTIFY mediaPlayingTicked)
    Q_PROPERTY(int durationMs READ getDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(int numVideoSources READ getNumVideoSources NOTIFY numVideoSourcesChanged)
    Q_PROPERTY(bool isSeeking READ getIsSeeking NOTIFY isSeekingChanged)

public:
    static McSyncMediaPlayer* Instance();
    explicit McSyncMediaPlayer(QObject* parent = nullptr);

    int getTimestampMs() const { return m_timestampMs; }
    int getDurationMs() const { return -1; } // no camera is open
    int getNumVideoSources() const { return int(m_items.size()); }
    bool getIsSeeking() const { return false; }

    Q_INVOKABLE double getMaxFps() const { return 1.0; }
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void restart();
    Q_INVOKABLE bool isPlaying() const { return false; }
    Q_INVOKABLE void seek(int position);
    Q_INVOKABLE void updateFrames();
    Q_INVOKABLE void onTakeLoaded(const QString& takeId);
    Q_INVOKABLE void onActiveTakeResultChanged(const QString& takeId);

    // The start-up connects the project manager's takeLoaded and activeTakeResultChanged to the two
    // slots above.
    void initialize();
    // The items are kept so that numVideoSources and the double-registration rule hold; no source is
    // added to a decoder.
    void registerVideoItemListener(const QString& cameraId, const QString& videoId, QObject* item);
    void deregisterVideoItemListener(const QString& cameraId);
    void handleAppQuit();

signals:
    void mediaPlayingTicked(int timestampMs);
    void mediaPlayingStateChanged(const QString& state);
    void videoSourceActiveChanged(const QString& cameraId);
    void isSeekingChanged(bool isSeeking);
    void durationMsChanged();
    void numVideoSourcesChanged();

private:
    int m_timestampMs = 0;
    QMap<QString, QPointer<QObject>> m_items;
    vorn::UnavailableNotice m_notice{"Video playback (McSyncMediaPlayer)"};
};

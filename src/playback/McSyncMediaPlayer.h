#pragma once
// The synchronised player of the loaded take's cameras. It owns the decoder process (through the decoder
// link), sends it commands, takes frame sets from its queues on a timer, hands each frame to the paint
// item of its camera, and tells QML the playing state, the time stamp and the duration.
//
// Everything runs on the GUI thread. A decoder that dies is started again (with the registered cameras
// added back at the position shown) at most three times per take load; after that `decoderStopped` is
// true until the next take load.

#include "DecoderLink.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class McVideoPaintItem;

// What the decoder needs to open one camera of the loaded take.
struct PlaybackCameraSource {
    QString path;
    double delayMs = 0;
    double durationMs = 0;
};

class McSyncMediaPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int timestampMs READ getTimestampMs NOTIFY mediaPlayingTicked)
    Q_PROPERTY(int durationMs READ getDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(int numVideoSources READ getNumVideoSources NOTIFY numVideoSourcesChanged)
    Q_PROPERTY(bool isSeeking READ getIsSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(bool decoderStopped READ getDecoderStopped NOTIFY decoderStoppedChanged)

public:
    enum class PlayingState { PAUSED, PLAYING, STOPPED };

    // Answers, for a camera of the loaded take and its video, where the video is and the camera's delay
    // and crop; nothing when no take is loaded or the video is unknown.
    using SourceResolver =
        std::function<std::optional<PlaybackCameraSource>(const QString& cameraId, const QString& videoId)>;

    static constexpr int kTickMs = 16;
    static constexpr int kFirstFrameCheckMs = 100;
    static constexpr int kSeekPollMs = 10;
    static constexpr int kSeekTimeoutMs = 2000;
    static constexpr int kFlushIntervalMs = 10;
    static constexpr int kMaxRestartsPerTake = 3;

    static McSyncMediaPlayer* Instance();
    // Starts the decoder (default: vornia-decoder beside this program) with its log in `decoderLogDir`
    // (the application's log folder when empty).
    explicit McSyncMediaPlayer(QObject* parent = nullptr, const QString& decoderLogDir = QString(),
                               const QString& decoderProgram = QString());
    ~McSyncMediaPlayer() override;

    int getTimestampMs() const { return m_timestampMs; }
    int getDurationMs() const;
    int getNumVideoSources() const { return int(m_items.size()); }
    bool getIsSeeking() const { return m_isSeeking; }
    bool getDecoderStopped() const { return m_decoderStopped; }

    Q_INVOKABLE double getMaxFps() const;
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void restart();
    Q_INVOKABLE bool isPlaying() const { return m_state == PlayingState::PLAYING; }
    Q_INVOKABLE void seek(int position);
    // One frame forward (1) or back (-1) from the frame shown, while not playing.
    Q_INVOKABLE void stepFrame(int delta);
    Q_INVOKABLE void updateFrames();
    Q_INVOKABLE void onTakeLoaded(const QString& takeId);
    Q_INVOKABLE void onActiveTakeResultChanged(const QString& takeId);

    // Where the cameras of the loaded take come from; the start-up sets it from the project manager.
    void setSourceResolver(SourceResolver resolver) { m_resolver = std::move(resolver); }
    void initialize();
    // `item` is a McVideoPaintItem (any other object registers but is given no frames).
    void registerVideoItemListener(const QString& cameraId, const QString& videoId, QObject* item);
    void deregisterVideoItemListener(const QString& cameraId);
    void handleAppQuit();

    // For tests and the benchmark.
    int activeQueueIndex() const { return m_queueIndex; }
    int restartCount() const { return m_restarts; }
    qint64 decoderProcessId() const { return m_link ? m_link->processId() : 0; }
    int missedFrameQueries() const { return m_missedQueries; }
    QSet<QString> activeSources() const { return m_activeSources; }
    vorn::decoder::DecoderLink* link() const { return m_link.get(); }

signals:
    void mediaPlayingTicked(int timestampMs);
    void mediaPlayingStateChanged(const QString& state);
    void videoSourceActiveChanged(const QString& cameraId);
    void isSeekingChanged(bool isSeeking);
    void durationMsChanged();
    void numVideoSourcesChanged();
    void decoderStoppedChanged();
    // The decoder was started again after it died (count: restarts since the take load).
    void decoderRestarted(int count);

private:
    bool startDecoder();
    void onDecoderFinished();
    void restartDecoder();
    void addSource(const QString& cameraId, const QString& videoId);
    void scheduleFirstFrameCheck(const QString& cameraId, int queueIndex);
    void checkFirstFrame(const QString& cameraId, int queueIndex);
    void removeAllSources();
    void reset();
    void setIsSeeking(bool seeking);
    void setState(PlayingState state);
    void pollSeekReply();
    void applySeekReply(double timestampMs);
    void giveFrame(const QString& cameraId, const QImage& frame);
    void setDecoderStopped(bool stopped);

    std::unique_ptr<vorn::decoder::DecoderLink> m_link;
    QString m_logDir;
    QString m_program;
    SourceResolver m_resolver;

    QMap<QString, QImage> m_latestFrames;
    QMap<QString, QPointer<QObject>> m_items;
    QMap<QString, QString> m_itemVideoIds;
    QTimer m_timer;
    QTimer m_seekPoll;
    QElapsedTimer m_seekClock;
    int m_seekTargetMs = 0;
    int m_timestampMs = 0;
    // The time stamp of the frames on show, which a seek between two frames leaves below m_timestampMs.
    double m_shownFrameMs = 0;
    PlayingState m_state = PlayingState::STOPPED;
    int m_queueIndex = 0;
    QSet<QString> m_activeSources;
    bool m_isSeeking = false;
    // Seek replies still owed by the decoder (a timed-out seek's reply may come late).
    int m_pendingSeekReplies = 0;
    int m_missedQueries = 0;
    // The active queue may hold sets made before the end of the stream or a seek while not playing.
    bool m_queueStale = false;
    QElapsedTimer m_sinceLastSet;
    // A restart resumes at this position, playing again when it was playing.
    bool m_resumePlaying = false;
    bool m_restoring = false;
    int m_restarts = 0;
    bool m_decoderStopped = false;
    bool m_quitting = false;
    // Bumped on every decoder start and reset: pending first-frame checks of an earlier one lapse.
    quint64 m_generation = 0;
};

#pragma once
// One camera's picture in the viewport: the item registers itself with the player for its camera and
// pushes every frame it is given into the video sink of a VideoOutput, which shows it. The item draws
// nothing itself.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>

#include "McSyncMediaPlayer.h"
class QVideoSink;

class McVideoPaintItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString cameraId MEMBER m_cameraId)
    Q_PROPERTY(QString videoId MEMBER m_videoId)
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink)

public:
    explicit McVideoPaintItem(QQuickItem* parent = nullptr);
    ~McVideoPaintItem() override;

    QObject* videoSink() const { return m_sink; }
    void setVideoSink(QObject* sink);
    QString cameraId() const { return m_cameraId; }
    QString videoId() const { return m_videoId; }

    Q_INVOKABLE void registerSelfVideoPlayer();
    Q_INVOKABLE void deregisterSelfVideoPlayer();

    // Keeps the frame (a copy owned by the item) and shows it on the next turn of the event loop; a
    // later frame given before then replaces it.
    void updateFrame(const QImage& frame);
    QImage latestFrame() const { return m_frame; }
    // Frames handed to the sink so far.
    int framesShown() const { return m_framesShown; }

    // The player the item registers with (the application's one unless set).
    void setPlayer(McSyncMediaPlayer* player) { m_player = player; }

    void paint(QPainter* painter) override;

private:
    void pushFrame();
    McSyncMediaPlayer* player() const;

    QString m_cameraId;
    QString m_videoId;
    QPointer<QObject> m_sink;
    QImage m_frame;
    QPointer<McSyncMediaPlayer> m_player;
    QString m_registeredCameraId;
    bool m_registered = false;
    bool m_pushPending = false;
    int m_framesShown = 0;
};

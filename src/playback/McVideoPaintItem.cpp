/*
 * Carries one camera's frames from the player to a video sink. After registration the player hands
 * frames to updateFrame, which stores the newest and queues pushFrame for the event loop;
 * pushFrame copies it into a QVideoFrame for the sink. m_pushPending links the two, so one queued
 * push serves every update that arrives before it runs.
 */
#include "McVideoPaintItem.h"

#include "McSyncMediaPlayer.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

McVideoPaintItem::McVideoPaintItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {}

McVideoPaintItem::~McVideoPaintItem() {
    // A view torn down without its destruction handler must not leave a dangling registration.
    if (m_registered && player())
        player()->deregisterVideoItemListener(m_registeredCameraId);
}

// m_player is a QPointer, so a set player that has been destroyed reads as null and the
// application's instance is used instead.
McSyncMediaPlayer* McVideoPaintItem::player() const {
    return m_player ? m_player.data() : McSyncMediaPlayer::Instance();
}

void McVideoPaintItem::setVideoSink(QObject* sink) {
    m_sink = sink;
    // A sink set late gets the frame already held, since a paused player may not send another.
    if (!m_frame.isNull())
        updateFrame(m_frame);
}

void McVideoPaintItem::registerSelfVideoPlayer() {
    if (m_registered)
        return;
    m_registered = true;
    // QML can change cameraId after registration; this copy keeps deregistration on the id that
    // was registered.
    m_registeredCameraId = m_cameraId;
    player()->registerVideoItemListener(m_cameraId, m_videoId, this);
}

void McVideoPaintItem::deregisterSelfVideoPlayer() {
    if (!m_registered)
        return;
    m_registered = false;
    player()->deregisterVideoItemListener(m_registeredCameraId);
}

void McVideoPaintItem::updateFrame(const QImage& frame) {
    m_frame = frame;
    update();
    if (m_pushPending)
        return;
    m_pushPending = true;
    QMetaObject::invokeMethod(this, &McVideoPaintItem::pushFrame, Qt::QueuedConnection);
}

void McVideoPaintItem::pushFrame() {
    m_pushPending = false;
    auto* sink = qobject_cast<QVideoSink*>(m_sink.data());
    if (!sink || m_frame.isNull())
        return;
    const QImage src = m_frame.format() == QImage::Format_RGBA8888
                           ? m_frame
                           : m_frame.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(src.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.isValid() || !frame.map(QVideoFrame::WriteOnly))
        return;
    const int rowBytes = src.width() * 4;
    // The mapped frame may pad its rows, so the stride can exceed width * 4 and the rows are
    // copied one by one.
    const int dstStride = frame.bytesPerLine(0);
    uchar* dst = frame.bits(0);
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(dst + qsizetype(y) * dstStride, src.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    sink->setVideoFrame(frame);
    ++m_framesShown;
}

void McVideoPaintItem::paint(QPainter*) {
    // The VideoOutput that owns the sink shows the frame.
}

#include "McSyncMediaPlayer.h"

#include "Log.h"

#include <QCoreApplication>

McSyncMediaPlayer* McSyncMediaPlayer::Instance() {
    static McSyncMediaPlayer* instance = new McSyncMediaPlayer(QCoreApplication::instance());
    return instance;
}

McSyncMediaPlayer::McSyncMediaPlayer(QObject* parent)
    : QObject(parent) {}

void McSyncMediaPlayer::initialize() {}

void McSyncMediaPlayer::toggle() {
    m_notice.note();
}

void McSyncMediaPlayer::pause() {}

void McSyncMediaPlayer::restart() {
    m_notice.note();
    m_timestampMs = 0;
}

void McSyncMediaPlayer::seek(int) {
    m_notice.note();
}

void McSyncMediaPlayer::updateFrames() {}

void McSyncMediaPlayer::onTakeLoaded(const QString&) {
    m_timestampMs = 0;
    emit mediaPlayingStateChanged(QStringLiteral("STOPPED"));
}

void McSyncMediaPlayer::onActiveTakeResultChanged(const QString& takeId) {
    onTakeLoaded(takeId);
}

void McSyncMediaPlayer::registerVideoItemListener(const QString& cameraId, const QString&, QObject* item) {
    if (m_items.contains(cameraId)) {
        vorn::log::warning("CustomVideoItem (camera {}) is already registered.", cameraId);
        return;
    }
    m_notice.note();
    m_items.insert(cameraId, item);
    emit numVideoSourcesChanged();
}

void McSyncMediaPlayer::deregisterVideoItemListener(const QString& cameraId) {
    if (!m_items.remove(cameraId)) {
        vorn::log::warning("CustomVideoItem (camera {}) was not found.", cameraId);
        return;
    }
    emit numVideoSourcesChanged();
}

void McSyncMediaPlayer::handleAppQuit() {
    vorn::log::info("Start to stop decoding service of McSyncMediaPlayer");
    vorn::log::info("Stopped the decoding service of McSyncMediaPlayer");
}

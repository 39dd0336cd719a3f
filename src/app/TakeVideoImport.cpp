#include "TakeVideoImport.h"

#include "GuiThread.h"
#include "Log.h"
#include "McTake.h"
#include "McVideoManager.h"
#include "VideoMeta.h"

#include <QFileInfo>

namespace vorn::takeimport {

McTakeVideo* getOrImportVideo(const QString& videoId, const QString& path, const QString& cameraId) {
    McTakeVideo* video = GuiThread::run([&] { return McVideoManager::Instance()->getVideo(videoId); });
    if (video)
        return video;
    // The imports checked the file when they listed it; one that no longer reads as a video (replaced
    // or cut short meanwhile) would join the project as a video without pictures.
    if (QFileInfo(path).isFile() && !VideoMeta::readFromVideo(path).isValid()) {
        vorn::log::error("Cannot import {}: it cannot be read as a video", path);
        return nullptr;
    }
    return McVideoManager::Instance()->importVideo(path, cameraId); // registers on the GUI thread
}

AddResult addVideoToTake(const std::function<McTake*()>& findTake, const QString& cameraId,
                         McTakeVideo* video, const std::function<void(McTake*)>& then) {
    return GuiThread::run([&] {
        McTake* take = findTake();
        if (!take)
            return AddResult::NoTake;
        const bool added = take->addCamVideo(cameraId, video);
        if (then)
            then(take);
        return added ? AddResult::Added : AddResult::Refused;
    });
}

} // namespace vorn::takeimport

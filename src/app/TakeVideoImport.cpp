#include "TakeVideoImport.h"

#include "GuiThread.h"
#include "McTake.h"
#include "McVideoManager.h"

namespace vorn::takeimport {

McTakeVideo* getOrImportVideo(const QString& videoId, const QString& path, const QString& cameraId) {
    McTakeVideo* video = GuiThread::run([&] { return McVideoManager::Instance()->getVideo(videoId); });
    if (!video)
        video = McVideoManager::Instance()->importVideo(path, cameraId); // registers on the GUI thread
    return video;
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

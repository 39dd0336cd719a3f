#pragma once
// The video step both imports share (a drop onto a take, a folder of takes): from the import's worker
// thread, find the project's video or copy the file in, then add the video to its take on the GUI
// thread.

#include <QString>

#include <functional>

class McTake;
class McTakeVideo;

namespace vorn::takeimport {

// The project's video of that id (looked up on the GUI thread), else the file copied here and registered
// by the video manager; nullptr (logged) when the file does not read as a video or the copy failed.
McTakeVideo* getOrImportVideo(const QString& videoId, const QString& path, const QString& cameraId);

enum class AddResult { Added, NoTake, Refused };

// On the GUI thread: the take that findTake gives (nullptr: gone) gets the video as cameraId's, then
// `then` runs with the take, whether or not the take took the video.
AddResult addVideoToTake(const std::function<McTake*()>& findTake, const QString& cameraId,
                         McTakeVideo* video, const std::function<void(McTake*)>& then = {});

} // namespace vorn::takeimport

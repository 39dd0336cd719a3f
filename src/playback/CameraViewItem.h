#pragma once
// One camera view of the viewport: which camera, which video, and what the view shows.

#include <QString>

struct CameraViewItem {
    QString cameraId;
    QString videoId;
    bool isShowVideo = true;
    bool isShow3DOverlay = true;
};

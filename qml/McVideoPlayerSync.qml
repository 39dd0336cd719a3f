import QtQuick
import QtMultimedia
import Zoroz

// A camera view's synchronised video: the player hands the camera's frames to the paint item, which
// pushes them into this output's sink. The item registers with the player when it is made and
// deregisters when it goes, so that views open and close the cameras in the decoder.
VideoOutput {
    id: output
    objectName: "videoPlayerSync"

    // The McCameraViewport this video belongs to.
    property Item view

    fillMode: VideoOutput.PreserveAspectFit
    visible: !!view && view.isShowVideo
    opacity: 0

    McVideoPaintItem {
        id: paintItem
        objectName: "videoPaintItem"
        anchors.fill: parent
        cameraId: output.view ? output.view.cameraID : ""
        videoId: output.view ? output.view.videoId : ""
        videoSink: output.videoSink
        Component.onCompleted: registerSelfVideoPlayer()
        Component.onDestruction: deregisterSelfVideoPlayer()
    }

    onSourceRectChanged: {
        if (!view || sourceRect.width <= 0 || sourceRect.height <= 0)
            return
        view.videoAspectRatio = sourceRect.width / sourceRect.height
        if (!view.videoIsLoaded) {
            view.videoIsLoaded = true
            fadeIn.start()
        }
    }

    NumberAnimation {
        id: fadeIn
        target: output
        property: "opacity"
        from: 0
        to: 1
        duration: 250
        easing.type: Easing.InOutCubic
    }
}

import QtQuick
import QtMultimedia

// A plain single-video player for previews. The media player is made when the first source is set, so
// that a player that never plays opens no media pipeline or audio device.
Item {
    id: root
    objectName: "mcVideoPlayer"

    property url videoSource: ""
    readonly property int playbackState: playerLoader.item ? playerLoader.item.playbackState : MediaPlayer.StoppedState
    readonly property var mediaPlayer: playerLoader.item

    function play() {
        if (playerLoader.item)
            playerLoader.item.play()
    }

    function pause() {
        if (playerLoader.item)
            playerLoader.item.pause()
    }

    // Empties the source and stops.
    function reset() {
        if (playerLoader.item)
            playerLoader.item.stop()
        root.videoSource = ""
    }

    Loader {
        id: playerLoader
        active: false
        sourceComponent: MediaPlayer {
            source: root.videoSource
            audioOutput: AudioOutput {}
            videoOutput: output
        }
    }

    onVideoSourceChanged: {
        if (String(videoSource) !== "")
            playerLoader.active = true
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The centre of the project screen: the free 3D view and the camera previews on two pages (the
// previews first), and the play controller bar below them. Space plays and pauses; left and right step
// one frame while not playing.
Item {
    id: root
    objectName: "viewport"

    // The shared 3D result scene and its environment (the window's mcScene and mcSceneEnv).
    property var scene: null
    property var sceneEnvironment: null

    readonly property alias pages: pages
    readonly property alias playBar: playBar

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            id: pages
            objectName: "viewportPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: 1

            McFree3DViewport {
                scene: root.scene
                sceneEnvironment: root.sceneEnvironment
                onToggledOff: pages.currentIndex = 1
            }
            McCameraPreview3D {
                scene: root.scene
                onToggledOff: pages.currentIndex = 0
            }
        }

        McPlayControllerBar {
            id: playBar
            objectName: "playControllerBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 35
        }
    }

    // The decoder was started again three times since the take was loaded and died each time.
    Rectangle {
        objectName: "decoderStoppedPlate"
        visible: mcSyncMediaPlayer.decoderStopped
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, stoppedText.implicitWidth + 40)
        height: stoppedText.implicitHeight + 24
        radius: McTheme.barRadius
        color: McTheme.videoCaption
        border.color: McTheme.reasonText

        McText {
            id: stoppedText
            objectName: "decoderStoppedText"
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: McTheme.reasonText
            text: "The video decoder stopped. Load the take again to play its videos."
        }
    }

    Shortcut {
        sequence: "Space"
        enabled: root.visible && playBar.isActive
        onActivated: mcSyncMediaPlayer.toggle()
    }
    Shortcut {
        sequence: "Left"
        enabled: root.visible && playBar.isActive && !playBar.isPlaying
        onActivated: mcSyncMediaPlayer.stepFrame(-1)
    }
    Shortcut {
        sequence: "Right"
        enabled: root.visible && playBar.isActive && !playBar.isPlaying
        onActivated: mcSyncMediaPlayer.stepFrame(1)
    }
}

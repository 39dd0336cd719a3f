import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zoroz 1.0

// The settings of the loaded take, under the title "Take Settings": the calibration take's or the
// action take's panel, made anew for every take loaded or retyped. The panel is off while the take's
// run is queued, running or aborting (a run reads the settings then).
Rectangle {
    id: root
    objectName: "takeSettingsView"

    // Holds the viewport's hint while boxes are drawn (the window); null shows none.
    property var hintHolder: null
    property var take: null
    property string takeType: ""
    property bool runBusy: false
    readonly property alias loader: loader
    readonly property alias flick: flick

    color: Qt.darker(Material.background, 1.1)
    border.color: McTheme.paneBorder
    border.width: 1
    radius: McTheme.paneRadius
    clip: true

    function applyRunStatusRule() {
        const status = root.take ? String(root.take.runStatus) : ""
        const state = McRunStatus.fromText(status)
        root.runBusy = state === McRunStatus.Queued || state === McRunStatus.Running || state === McRunStatus.Aborting
    }

    function reload() {
        loader.active = false
        root.take = typeof mcProjectManager !== "undefined" ? mcProjectManager.activeTake : null
        root.takeType = root.take ? String(root.take.takeType) : ""
        applyRunStatusRule()
        loader.sourceComponent = root.takeType === "Extrinsic" ? extrinsicPanel
                                                               : root.takeType === "Action" ? actionPanel : null
        loader.active = !!loader.sourceComponent
    }

    function clear() {
        loader.active = false
        root.take = null
        root.takeType = ""
    }

    Component.onCompleted: reload()

    Connections {
        target: typeof mcProjectManager !== "undefined" ? mcProjectManager : null
        ignoreUnknownSignals: true
        function onTakeLoaded(takeId) {
            root.reload()
        }
        function onTakeTypeChanged(takeId, takeType) {
            root.reload()
        }
        function onTakeClosed(takeId) {
            root.clear()
        }
        function onTakeRemoved(takeId) {
            if (root.take && String(root.take.takeId) === takeId)
                root.clear()
        }
    }

    Connections {
        target: typeof mcAppManager !== "undefined" ? mcAppManager : null
        ignoreUnknownSignals: true
        function onProjectOpened() {
            root.clear()
        }
    }

    Connections {
        target: root.take
        ignoreUnknownSignals: true
        function onTakeRunStatusChanged(status) {
            root.applyRunStatusRule()
        }
    }

    McLabel {
        id: title
        objectName: "paneTitle"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 30
        text: "Take Settings"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.bold: true
        opacity: 0.8
    }

    Flickable {
        id: flick
        objectName: "takeSettingsFlick"
        anchors.top: title.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        contentWidth: width
        contentHeight: loader.item ? loader.item.implicitHeight : 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Loader {
            id: loader
            objectName: "takeSettingsLoader"
            // Clear of the scroll bar, so that the tool tips under it show.
            width: flick.width - (flick.contentHeight > flick.height ? scrollBar.width + 4 : 0)
            active: false
            enabled: !root.runBusy
        }
    }

    Component {
        id: extrinsicPanel
        TakeSettingsExtrinsic {
            take: root.take
            settings: root.take ? root.take.settingsExtrinsic : null
        }
    }

    Component {
        id: actionPanel
        TakeSettingsAction {
            take: root.take
            settings: root.take ? root.take.settingsAction : null
            hintHolder: root.hintHolder
        }
    }
}

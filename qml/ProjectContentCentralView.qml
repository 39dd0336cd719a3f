import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt.labs.settings

// The project's three columns: project header and lists on the left, the viewport in the centre, the
// take's videos and settings on the right. The split positions are restored when the view is made and
// stored when it goes away.
Item {
    id: root
    objectName: "projectContentCentralView"

    // What the views inside use of the window: its settings, shared dialogs and diagnosis functions
    // (see TakesView); the window sets them, a test sets stand-ins.
    // The open project (null while none is open).
    property var project: null
    property var settings: null
    property WarningDialog warningDialog: null
    property YesNoDialog yesNoDialog: null
    property McProgressDialog progressDialog: null
    property var folderDialog: null
    // The folder chooser of the takes import (the tool bar opens it).
    property var importFolderDialog: null
    property var diagnosis: null
    // The window: it holds the viewport's hint while actor boxes are drawn.
    property var window: null

    // The shared 3D result scene and its environment, for the viewport.
    property var scene: null
    property var sceneEnvironment: null

    readonly property bool isLocalProject: !!root.project && !!root.project.isLocalMode
    readonly property alias contentSplit: contentSplit
    readonly property alias takesSplit: takesSplit
    readonly property alias takeDetailSplit: takeDetailSplit
    readonly property alias projectHeader: projectHeader

    Settings {
        id: splitStates
        category: "ui"
        property var splitview_content_panel
        property var splitview_takes_panel
        property var splitview_take_detail
    }

    function restoreSplitStates() {
        if (splitStates.splitview_content_panel)
            contentSplit.restoreState(splitStates.splitview_content_panel)
        if (splitStates.splitview_takes_panel)
            takesSplit.restoreState(splitStates.splitview_takes_panel)
        if (splitStates.splitview_take_detail)
            takeDetailSplit.restoreState(splitStates.splitview_take_detail)
        fitSideColumns()
    }

    // The two side columns leave the viewport its minimum width. Widths are stored in pixels, so a
    // state saved in a wider window (or both columns dragged to their maximum) would push the right
    // column past the window's edge: both are narrowed in proportion until they fit.
    function fitSideColumns() {
        const handles = 16
        const room = contentSplit.width - viewportPane.SplitView.minimumWidth - handles
        const left = leftPane.SplitView.preferredWidth
        const right = takeDetailSplit.SplitView.preferredWidth
        if (room <= 0 || left + right <= room)
            return
        const k = room / (left + right)
        leftPane.SplitView.preferredWidth = Math.max(leftPane.SplitView.minimumWidth, Math.floor(left * k))
        takeDetailSplit.SplitView.preferredWidth = Math.max(takeDetailSplit.SplitView.minimumWidth,
                                                            Math.floor(right * k))
    }
    onWidthChanged: Qt.callLater(fitSideColumns)

    function saveSplitStates() {
        splitStates.splitview_content_panel = contentSplit.saveState()
        splitStates.splitview_takes_panel = takesSplit.saveState()
        splitStates.splitview_take_detail = takeDetailSplit.saveState()
    }

    function rebuildProjectHeader() {
        projectHeader.active = false
        projectHeader.active = !!root.project
    }

    Component.onCompleted: {
        restoreSplitStates()
        projectHeader.active = !!root.project
    }
    Component.onDestruction: saveSplitStates()

    // Status bar and tool bar always describe the project just opened: the header is made anew.
    Connections {
        target: typeof mcAppManager !== "undefined" ? mcAppManager : null
        ignoreUnknownSignals: true
        function onProjectOpened() {
            // After the window has handed the new project down.
            Qt.callLater(root.rebuildProjectHeader)
        }
    }

    SplitView {
        id: contentSplit
        objectName: "contentSplit"
        anchors.fill: parent
        orientation: Qt.Horizontal

        Item {
            id: leftPane
            objectName: "leftPane"
            SplitView.preferredWidth: root.width * 0.2
            SplitView.minimumWidth: root.width * 0.1
            SplitView.maximumWidth: root.width * 0.3

            Loader {
                id: projectHeader
                objectName: "projectHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                height: active ? 60 : 0
                active: false
                sourceComponent: Column {
                    McProjectStatusBar {
                        project: root.project
                        width: parent.width
                        height: 30
                    }
                    McProjectToolBar {
                        project: root.project
                        warningDialog: root.warningDialog
                        importFolderDialog: root.importFolderDialog
                        width: parent.width
                        height: 30
                    }
                }
            }

            SplitView {
                id: takesSplit
                objectName: "takesSplit"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.top: projectHeader.active ? projectHeader.bottom : parent.top
                anchors.topMargin: projectHeader.active ? 10 : 0
                orientation: Qt.Vertical

                TakesView {
                    objectName: "takesPane"
                    settings: root.settings
                    warningDialog: root.warningDialog
                    yesNoDialog: root.yesNoDialog
                    folderDialog: root.folderDialog
                    diagnosis: root.diagnosis
                    SplitView.preferredHeight: takesSplit.height * 0.4
                    SplitView.minimumHeight: takesSplit.height * 0.25
                    SplitView.maximumHeight: takesSplit.height * 0.75
                }
                ProjectVideosMainView {
                    objectName: "projectVideosPane"
                    SplitView.preferredHeight: takesSplit.height * 0.4
                    SplitView.minimumHeight: takesSplit.height * 0.25
                    SplitView.fillHeight: !root.isLocalProject
                }
                ActorProfilesView {
                    objectName: "actorProfilesPane"
                    warningDialog: root.warningDialog
                    visible: root.isLocalProject
                    SplitView.minimumHeight: takesSplit.height * 0.05
                    SplitView.fillHeight: root.isLocalProject
                }
            }
        }

        McViewport {
            id: viewportPane
            objectName: "viewportPane"
            scene: root.scene
            sceneEnvironment: root.sceneEnvironment
            SplitView.preferredWidth: root.width * 0.62
            SplitView.minimumWidth: root.width * 0.5
            SplitView.maximumWidth: root.width * 0.7
            SplitView.fillWidth: true
        }

        SplitView {
            id: takeDetailSplit
            objectName: "takeDetailSplit"
            orientation: Qt.Vertical
            SplitView.preferredWidth: root.width * 0.18
            SplitView.minimumWidth: root.width * 0.1
            SplitView.maximumWidth: root.width * 0.3

            TakeVideosView {
                objectName: "takeVideosPane"
                progressDialog: root.progressDialog
                warningDialog: root.warningDialog
                SplitView.preferredHeight: takeDetailSplit.height * 0.3
                SplitView.minimumHeight: takeDetailSplit.height * 0.22
                SplitView.maximumHeight: takeDetailSplit.height * 0.5
            }
            TakeSettings {
                objectName: "takeSettingsPane"
                hintHolder: root.window
                SplitView.fillHeight: true
            }
        }
    }
}

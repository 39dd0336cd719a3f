import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The settings of an action take: the clap window and the processed sequence, then either the plain
// motion-capture options with the actors to identify (tab "Zoroz") or the actor profile the take
// creates (tab "Actor Profile Creation", local projects only).
Item {
    id: root
    objectName: "takeSettingsAction"

    property var take: null
    property var settings: null
    property var project: null
    property var hintHolder: null
    property bool isLocalMode: false
    property bool isRigLoading: true
    property bool isZorozModelLoading: true
    property bool isChangeableZorozModel: true
    readonly property string mode: settings ? String(settings.actionTakeMode) : "Zoroz"
    readonly property int toolTipTimeout: 250
    readonly property alias syncTimeBox: syncTimeBox
    readonly property alias tabBar: tabBar
    readonly property alias zorozTab: zorozTab
    readonly property alias zorozTabButton: zorozTabButton
    readonly property alias profileTabButton: profileTabButton
    readonly property alias numActorsBox: numActorsBox
    readonly property alias fingerTrackingBox: fingerTrackingBox
    readonly property alias ballTrackingBox: ballTrackingBox
    readonly property alias modelBox: modelBox
    readonly property alias rigBox: rigBox
    readonly property alias trackConfigs: trackConfigs
    readonly property alias linkActorProfile: linkActorProfile

    implicitHeight: column.implicitHeight

    function saveTake() {
        if (root.take)
            root.take.save()
    }

    function readProjectMode() {
        root.isLocalMode = !!root.project && !!root.project.isLocalMode
    }

    function retrieveLists(ignoreCache) {
        if (!root.project)
            return
        root.isRigLoading = true
        root.isZorozModelLoading = true
        root.project.retrieveRigs(ignoreCache)
        root.project.retrieveZorozModels(ignoreCache)
    }

    function selectModel() {
        const models = root.project ? root.project.zorozModels : []
        const current = root.settings ? String(root.settings.zorozModel).toUpperCase() : ""
        modelBox.currentIndex = models.findIndex(m => String(m.modelType).toUpperCase() === current)
    }

    function selectRig() {
        const rigs = root.project ? root.project.rigs : []
        const name = root.settings ? String(root.settings.getRigProps().name) : ""
        rigBox.currentIndex = rigs.findIndex(r => String(r.name) === name)
    }

    function showFirstTab() {
        tabBar.currentIndex = root.mode === "ActorProfile" && root.isLocalMode ? 1 : 0
    }

    Component.onCompleted: {
        mcProjectManager.setDrawBBoxTrackCfgId(-1)
        root.project = mcProjectManager.project
        readProjectMode()
        // After the tab bar has settled on its own first tab.
        Qt.callLater(showFirstTab)
        retrieveLists(false)
        selectModel()
        selectRig()
    }
    Component.onDestruction: mcProjectManager.setDrawBBoxTrackCfgId(-1)

    Connections {
        target: root.project
        ignoreUnknownSignals: true
        function onRigsUpdated() {
            root.isRigLoading = false
            root.selectRig()
        }
        function onZorozModelsUpdated() {
            root.isZorozModelLoading = false
            root.isChangeableZorozModel = root.project.getIsChangeableZorozModel()
            root.selectModel()
        }
    }

    Connections {
        target: typeof mcCloudService !== "undefined" ? mcCloudService : null
        ignoreUnknownSignals: true
        function onCloudServiceStatusChanged(status) {
            root.retrieveLists(true)
        }
    }

    Connections {
        target: mcAppManager
        ignoreUnknownSignals: true
        function onProjectOpened() {
            root.project = mcProjectManager.project
            root.readProjectMode()
        }
    }

    Connections {
        target: root.settings
        function onZorozModelChanged() {
            root.selectModel()
        }
        function onRigChanged(name, source) {
            root.selectRig()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        McTakeSyncTimeBox {
            id: syncTimeBox
            take: root.take
            settings: root.settings
            cropTimeStartTimeText: "Action start time"
            cropTimeEndTimeText: "Action end time"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(5 * 30, implicitHeight)
        }

        TabBar {
            id: tabBar
            objectName: "actionTabBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            font.pointSize: McTheme.fontSizeSmall
            // Sized by the column, never by its buttons: their widths follow the bar's.
            implicitWidth: 100

            TabButton {
                id: zorozTabButton
                objectName: "zorozTabButton"
                text: "Zoroz"
                enabled: root.mode !== "ActorProfile"
                width: root.isLocalMode ? tabBar.width / 2 : tabBar.width
                height: 34
            }
            // Only in local projects: the bar then splits in halves.
            TabButton {
                id: profileTabButton
                objectName: "profileTabButton"
                text: "Actor Profile Creation"
                visible: root.isLocalMode
                enabled: root.mode !== "ZorozUseActorProfile"
                width: root.isLocalMode ? tabBar.width / 2 : 0
                height: 34
                contentItem: McLabelLong {
                    text: profileTabButton.text
                    fontSize: McTheme.fontSizeSmall
                    color: profileTabButton.checked ? Material.accent : Material.foreground
                    opacity: profileTabButton.enabled ? 1 : 0.4
                }
            }
        }

        StackLayout {
            id: stack
            Layout.fillWidth: true
            Layout.preferredHeight: currentIndex === 0 ? zorozTab.implicitHeight : 2 * 30 + 12
            currentIndex: tabBar.currentIndex

            ColumnLayout {
                id: zorozTab
                objectName: "zorozTab"
                enabled: root.mode !== "ActorProfile"
                spacing: 2

                McSettingRow {
                    label: "Number of Actors:"
                    tip: "Maximum number of actors to track"

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        McSpinBox {
                            id: numActorsBox
                            objectName: "numActorsBox"
                            anchors.fill: parent
                            topInset: 0
                            bottomInset: 0
                            fontSize: McTheme.fontSizeSmall
                            from: 1
                            to: Math.max(1, mcProjectManager.getMaxActorLimit())
                            value: root.settings ? root.settings.numActors : 1
                            onValueModified: {
                                root.settings.numActors = value
                                root.saveTake()
                            }
                        }
                        McHoverTip {
                            text: "Maximum number of actors to track"
                            delay: root.toolTipTimeout
                        }
                    }
                }

                McSettingRow {
                    label: "Finger Tracking:"
                    tip: "Track the fingers of every actor"
                    McCheckBox {
                        id: fingerTrackingBox
                        objectName: "fingerTrackingBox"
                        Layout.preferredHeight: 30
                        topInset: 0
                        bottomInset: 0
                        checked: root.settings ? root.settings.handTracking : false
                        onToggled: {
                            root.settings.handTracking = checked
                            root.saveTake()
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                McSettingRow {
                    label: "Ball Tracking:"
                    tip: "Track a ball"
                    McCheckBox {
                        id: ballTrackingBox
                        objectName: "ballTrackingBox"
                        Layout.preferredHeight: 30
                        topInset: 0
                        bottomInset: 0
                        checked: root.settings ? root.settings.ballTracking : false
                        onToggled: {
                            root.settings.ballTracking = checked
                            root.saveTake()
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                McSettingRow {
                    label: "Model:"
                    tip: "The processing model"

                    McRoundButton {
                        id: modelHelpButton
                        objectName: "modelHelpButton"
                        text: "?"
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        topInset: 0
                        bottomInset: 0
                        padding: 0
                        font.pointSize: McTheme.fontSizeSmall
                        onClicked: Qt.openUrlExternally(McConstants.links.models_documentation_url)
                        BusyIndicator {
                            anchors.fill: parent
                            running: root.isZorozModelLoading
                            visible: running
                        }
                        McHoverTip {
                            text: "Click here to learn about models"
                            delay: root.toolTipTimeout
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        McComboBox {
                            id: modelBox
                            objectName: "modelBox"
                            anchors.fill: parent
                            topInset: 0
                            bottomInset: 0
                            fontSize: McTheme.fontSizeSmall
                            model: root.project ? root.project.zorozModels : []
                            textRole: "readableName"
                            enabled: root.mode === "Zoroz" && !root.isZorozModelLoading && root.isChangeableZorozModel
                            onActivated: index => {
                                root.settings.zorozModel = model[index].modelType
                                root.saveTake()
                            }
                            onModelChanged: root.selectModel()
                        }
                        McHoverTip {
                            text: "Model is not changeable"
                            when: !root.isChangeableZorozModel
                            delay: root.toolTipTimeout
                        }
                    }
                }

                McSettingRow {
                    label: "Rig:"
                    tip: "The character rig the results are retargeted to"

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                        McComboBox {
                            id: rigBox
                            objectName: "rigBox"
                            anchors.fill: parent
                            topInset: 0
                            bottomInset: 0
                            fontSize: McTheme.fontSizeSmall
                            maxVisibleItems: 5
                            model: root.project ? root.project.rigs : []
                            textRole: "readableName"
                            enabled: !root.isRigLoading
                            onActivated: index => {
                                const rig = model[index]
                                root.settings.setRig(rig.name, rig.source)
                                root.saveTake()
                            }
                            onModelChanged: root.selectRig()
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            height: parent.height
                            width: height
                            running: root.isRigLoading
                            visible: running
                        }
                    }
                }

                Rectangle {
                    visible: root.isLocalMode
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: McTheme.paneBorder
                }

                TakeTrackConfigs {
                    id: trackConfigs
                    visible: root.isLocalMode
                    take: root.take
                    settings: root.settings
                    hintHolder: root.hintHolder
                    Layout.fillWidth: true
                    Layout.preferredHeight: root.isLocalMode ? 6 * 30 : 0
                }
            }

            TakeLinkActorProfile {
                id: linkActorProfile
                take: root.take
                settings: root.settings
                enabled: root.mode !== "ZorozUseActorProfile"
            }
        }
    }
}

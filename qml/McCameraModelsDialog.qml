import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts

// The camera models the application knows: the delivered ones and the user's, with what each offers,
// its resolution and, for a model measured camera by camera, its calibrated cameras. "Import..." makes
// a user model from a folder of camera calibrations; a user model file that did not load is listed with
// the reason.
Dialog {
    id: root
    objectName: "cameraModelsDialog"

    readonly property var cameraModelList: mcCameraModels.cameraModelList
    readonly property var unreadableModels: mcCameraModels.unreadableCameraModels
    property int selectedIndex: -1
    // What the last import did, in words; "" before any.
    property string importMessage: ""
    property bool importFailed: false
    readonly property alias modelList: modelList
    readonly property alias importButton: importButton
    readonly property alias folderDialog: folderDialog
    readonly property color offColor: "#464646"

    function select(index) {
        if (index < 0 || index >= modelList.count)
            return
        root.selectedIndex = index
        root.cameraModelList.selectCamera(index)
    }

    // Imports the folder as a new user model and selects it; a refusal is shown with its reason.
    function importFolder(folderUrl) {
        let reason = ""
        const onFailed = (url, message) => {
            reason = message
        }
        mcCameraModels.cameraModelImportFailed.connect(onFailed)
        const ok = mcCameraModels.importNewCameraModelFromFolder(String(folderUrl))
        mcCameraModels.cameraModelImportFailed.disconnect(onFailed)
        root.importFailed = !ok
        if (ok) {
            root.select(modelList.count - 1)
            root.importMessage = "Imported " + root.cameraModelList.selectedCameraName + "."
        } else {
            root.importMessage = reason !== "" ? reason : "The camera model could not be imported."
        }
        return ok
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: parent ? parent.width * 0.35 : 600
    height: parent ? parent.height * 0.5 : 400
    title: "Camera Models"
    padding: 12

    onOpened: {
        if (root.selectedIndex < 0)
            root.select(0)
    }
    Component.onCompleted: root.select(0)

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    // Whether a model serves cloud and local processing: each icon in the foreground colour when it does.
    component ModeIcons: Row {
        property bool isCloud: false
        property bool isLocal: false
        spacing: 2
        IconImage {
            objectName: "cloudIcon"
            width: 20
            height: 20
            sourceSize: Qt.size(20, 20)
            source: "qrc:/icons/icon_cloud.svg"
            color: parent.isCloud ? McTheme.foreground : root.offColor
            McHoverTip {
                text: parent.parent.isCloud ? "Cloud processing" : "No cloud processing"
                delay: 400
            }
        }
        IconImage {
            objectName: "localIcon"
            width: 20
            height: 20
            sourceSize: Qt.size(20, 20)
            source: "qrc:/icons/icon_desktop.svg"
            color: parent.isLocal ? McTheme.foreground : root.offColor
            McHoverTip {
                text: parent.parent.isLocal ? "Local processing" : "No local processing"
                delay: 400
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            ColumnLayout {
                Layout.preferredWidth: root.availableWidth * 0.4
                Layout.maximumWidth: root.availableWidth * 0.4
                Layout.fillHeight: true
                spacing: 4

                ListView {
                    id: modelList
                    objectName: "cameraModelList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.cameraModelList
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        id: listScrollBar
                    }

                    delegate: Rectangle {
                        id: modelRow
                        objectName: "cameraModelRow_" + index
                        required property var model
                        required property int index
                        width: modelList.width - listScrollBar.width
                        height: 40
                        radius: McTheme.listRowRadius
                        color: index === root.selectedIndex ? "#344947" : rowMouse.containsMouse ? McTheme.rowHovered
                                                                                                  : "transparent"
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.select(modelRow.index)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 4
                            spacing: 4
                            McLabelLong {
                                objectName: "cameraModelName"
                                text: modelRow.model.name
                                horizontalAlignment: Text.AlignLeft
                                fontSize: McTheme.fontSizeSmall
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                            }
                            ModeIcons {
                                isCloud: modelRow.model.isCloud
                                isLocal: modelRow.model.isLocal
                            }
                        }
                    }
                }

                // User model files that did not load, each with the reason.
                Repeater {
                    model: root.unreadableModels
                    delegate: ColumnLayout {
                        id: badRow
                        objectName: "unreadableModelRow"
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Image {
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                sourceSize: Qt.size(16, 16)
                                source: "qrc:/icons/icon_error.svg"
                            }
                            McLabelLong {
                                objectName: "unreadableModelName"
                                text: badRow.modelData.fileName
                                horizontalAlignment: Text.AlignLeft
                                fontSize: McTheme.fontSizeSmall
                                Layout.fillWidth: true
                            }
                        }
                        McText {
                            objectName: "unreadableModelReason"
                            text: "Cannot be read: " + badRow.modelData.reason
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: McTheme.reasonText
                            fontSize: McTheme.fontSizeTiny
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: McTheme.paneBorder
            }

            ColumnLayout {
                id: details
                objectName: "cameraModelDetails"
                visible: root.selectedIndex >= 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 6

                ModeIcons {
                    isCloud: root.cameraModelList.selectedCameraIsCloud
                    isLocal: root.cameraModelList.selectedCameraIsLocal
                }
                DetailRow {
                    label: "Camera:"
                    value: root.cameraModelList.selectedCameraName
                    valueName: "selectedCameraName"
                }
                DetailRow {
                    label: "Resolution:"
                    value: root.cameraModelList.selectedCameraResolution
                    valueName: "selectedCameraResolution"
                }
                McLabel {
                    visible: !root.cameraModelList.selectedCameraIsSharedIntrinsic
                    text: "Calibrated Cameras:"
                    fontSize: McTheme.fontSizeSmall
                    font.bold: true
                }
                ListView {
                    id: calibTable
                    objectName: "calibratedCamerasTable"
                    visible: !root.cameraModelList.selectedCameraIsSharedIntrinsic
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.cameraModelList.selectedCameraCalibrations
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        id: tableScrollBar
                    }
                    delegate: RowLayout {
                        required property var modelData
                        width: calibTable.width - tableScrollBar.width
                        height: 24
                        McLabelLong {
                            text: modelData.cameraId
                            horizontalAlignment: Text.AlignLeft
                            fontSize: McTheme.fontSizeSmall
                            Layout.preferredWidth: parent.width * 0.4
                        }
                        McLabelLong {
                            text: modelData.imgWidth + " x " + modelData.imgHeight
                            horizontalAlignment: Text.AlignLeft
                            fontSize: McTheme.fontSizeSmall
                            Layout.fillWidth: true
                        }
                    }
                }
                Item {
                    visible: root.cameraModelList.selectedCameraIsSharedIntrinsic
                    Layout.fillHeight: true
                }
            }
        }

        McText {
            objectName: "importMessage"
            visible: root.importMessage !== ""
            text: root.importMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.importFailed ? McTheme.reasonText : McTheme.stateGood
            fontSize: McTheme.fontSizeSmall
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                id: importButton
                objectName: "importCameraModelButton"
                text: "Import..."
                icon.source: "qrc:/icons/icon_import.svg"
                onClicked: folderDialog.open()
                McHoverTip {
                    text: "Make a camera model from a folder of camera calibrations (.yaml, .pkl)"
                    delay: 400
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "closeCameraModelsButton"
                text: "Close"
                onClicked: root.close()
            }
        }
    }

    component DetailRow: RowLayout {
        property string label
        property string value
        property string valueName
        Layout.fillWidth: true
        spacing: 6
        McLabel {
            text: parent.label
            fontSize: McTheme.fontSizeSmall
            font.bold: true
        }
        McLabelLong {
            objectName: parent.valueName
            text: parent.value
            horizontalAlignment: Text.AlignLeft
            fontSize: McTheme.fontSizeSmall
            Layout.fillWidth: true
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "cameraModelFolderDialog"
        title: "Choose a folder of camera calibrations"
        options: FolderDialog.DontUseNativeDialog
        modality: Qt.ApplicationModal
        onAccepted: root.importFolder(selectedFolder)
    }
}

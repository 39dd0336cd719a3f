import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Imports takes from a folder: the candidates found in it (valid and invalid, with their reasons), the
// video files of the selected candidate, and a preview of the selected file.
Dialog {
    id: root
    objectName: "importFolderDialog"

    // The window's shared progress and warning dialogs, which follow the imports this view starts.
    required property McProgressDialog progressDialog
    required property WarningDialog warningDialog

    // A local path, set by the folder chooser before the dialog opens.
    property string importFolder: ""
    readonly property bool hasBackend: typeof mcImportTakesBackend !== "undefined"
    readonly property bool isListing: hasBackend && mcImportTakesBackend.isTakesListing
    property int selectedValidIndex: -1
    property int selectedInvalidIndex: -1
    property int selectedVideoIndex: -1
    readonly property var takeTypeEntries: [{
            "text": "Calibration",
            "value": "Extrinsic"
        }, {
            "text": "Action",
            "value": "Action"
        }]
    readonly property alias validList: validList
    readonly property alias invalidList: invalidList
    readonly property alias videosList: videosList
    readonly property alias previewPlayer: previewPlayer
    readonly property alias importAllButton: importAllButton
    // The colour of the reason under an invalid take or file.
    readonly property color reasonColor: McTheme.reasonText

    function selectTake(listName, index, takeName) {
        root.selectedValidIndex = listName === "valid" ? index : -1
        root.selectedInvalidIndex = listName === "invalid" ? index : -1
        root.selectedVideoIndex = -1
        previewPlayer.reset()
        mcImportTakesBackend.setSelectedTake(takeName)
    }

    function selectVideo(index, source) {
        root.selectedVideoIndex = index
        previewPlayer.reset()
        previewPlayer.videoSource = source
        previewPlayer.play()
    }

    function resetSelection() {
        root.selectedValidIndex = -1
        root.selectedInvalidIndex = -1
        root.selectedVideoIndex = -1
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    closePolicy: Popup.CloseOnEscape
    width: parent ? parent.width * 0.6 : 800
    height: parent ? parent.height * 0.6 : 600
    anchors.centerIn: parent
    title: "Import Takes"
    padding: 8

    onOpened: {
        resetSelection()
        previewPlayer.reset()
        if (hasBackend)
            mcImportTakesBackend.buildPreviewTakesList(root.importFolder)
    }
    onClosed: previewPlayer.reset()

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    header: Item {
        implicitHeight: 44
        McDialogHeader {
            anchors.fill: parent
            text: root.title
        }
        McRoundIconButton {
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            text: "\u2715"
            onClicked: root.close()
        }
    }

    footer: Item {
        implicitHeight: doneButton.implicitHeight + 16
        Button {
            id: doneButton
            objectName: "doneButton"
            anchors.centerIn: parent
            text: "Done"
            highlighted: true
            onClicked: root.close()
        }
    }

    // Folder import progress through the window's shared dialogs.
    Connections {
        target: root.hasBackend ? mcImportTakesBackend : null
        ignoreUnknownSignals: true
        function onTakesImportProgressChanged(state, progress, message) {
            if (state === "STARTED") {
                root.progressDialog.start("Importing Takes")
            } else if (state === "RUNNING") {
                root.progressDialog.update(progress, message)
            } else if (state === "FAILED") {
                root.warningDialog.openWithMessage("Failed to import takes. " + message)
            } else if (state === "FINISHED") {
                root.progressDialog.stop()
            }
        }
        // A folder the user chose but that gave nothing to import is told, not just logged.
        function onTakesListingFailed(message) {
            root.warningDialog.openWithMessage(message)
        }
    }

    contentItem: Item {
        Column {
            objectName: "listingIndicator"
            anchors.centerIn: parent
            visible: root.isListing
            spacing: 10
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: root.isListing
            }
            McLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Listing preview takes..."
            }
        }

        RowLayout {
            anchors.fill: parent
            visible: !root.isListing
            spacing: 8

            // --- candidates ---
            ColumnLayout {
                objectName: "importTakesPane"
                Layout.preferredWidth: parent.width * 0.35
                Layout.maximumWidth: parent.width * 0.35
                Layout.fillHeight: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    McLabel {
                        text: "Available Takes"
                        font.bold: true
                    }
                    McLabel {
                        text: "?"
                        McHoverTip {
                            id: validHelpHover
                            text: "Videos are assigned to Takes based on the name found after the camera ID. Takes are auto assigned as a calibration type if \u2018calib\u2019 is found in the name"
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    McRoundButton {
                        id: importAllButton
                        objectName: "importAllButton"
                        text: "+"
                        enabled: root.hasBackend && mcImportTakesBackend.numFreeTakes > 0
                        McHoverTip {
                            text: "Import all available takes"
                        }
                        onClicked: mcImportTakesBackend.importTakes(mcImportTakesBackend.takeNames)
                    }
                }
                ListView {
                    id: validList
                    objectName: "validTakesList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 3
                    clip: true
                    model: root.hasBackend ? mcImportTakesBackend.validTakesModel : null
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        id: validScroll
                    }
                    delegate: McListRow {
                        id: validRow
                        objectName: "validTake_" + model.takeName
                        required property var model
                        required property int index
                        readonly property bool isImported: !!model.isImported
                        selected: root.selectedValidIndex === validRow.index
                        scrollBarWidth: validScroll.width
                        onClicked: root.selectTake("valid", validRow.index, String(validRow.model.takeName))
                        height: 44

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: validRow.leftPadding
                            anchors.rightMargin: validRow.rightPadding
                            spacing: 4
                            Image {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                sourceSize: Qt.size(22, 22)
                                source: validRow.model.takeType === "Action" ? "qrc:/icons/icon_take_action.svg"
                                                                            : "qrc:/icons/icon_take_calib.svg"
                                McHoverTip {
                                    id: validTypeHover
                                    text: "Type: " + (validRow.model.takeType === "Action" ? "Action" : "Calibration")
                                }
                            }
                            McLabelLong {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: String(validRow.model.takeName)
                            }
                            McComboBox {
                                objectName: "candidateTypeSelector"
                                Layout.preferredWidth: 130
                                Layout.preferredHeight: 38
                                fontSize: McTheme.fontSizeSmall
                                model: root.takeTypeEntries
                                textRole: "text"
                                valueRole: "value"
                                enabled: !validRow.isImported
                                currentIndex: root.takeTypeEntries.findIndex(e => e.value === validRow.model.takeType)
                                onActivated: index => validRow.model.takeType = root.takeTypeEntries[index].value
                            }
                            McRoundButton {
                                objectName: "candidateImportButton"
                                text: validRow.isImported ? "-" : "+"
                                enabled: !!validRow.model.isValid
                                onClicked: {
                                    if (validRow.isImported)
                                        mcImportTakesBackend.removeTake(String(validRow.model.takeName))
                                    else
                                        mcImportTakesBackend.importTakes([String(validRow.model.takeName)])
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    McLabel {
                        text: "Invalid Takes"
                        font.bold: true
                    }
                    McLabel {
                        text: "?"
                        McHoverTip {
                            id: invalidHelpHover
                            text: "Takes cannot be imported if they have incompatible contents"
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                ListView {
                    id: invalidList
                    objectName: "invalidTakesList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 2
                    clip: true
                    model: root.hasBackend ? mcImportTakesBackend.invalidTakesModel : null
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        id: invalidScroll
                    }
                    delegate: McListRow {
                        id: invalidRow
                        objectName: "invalidTake_" + model.takeName
                        required property var model
                        required property int index
                        selected: root.selectedInvalidIndex === invalidRow.index
                        scrollBarWidth: invalidScroll.width
                        onClicked: root.selectTake("invalid", invalidRow.index, String(invalidRow.model.takeName))
                        height: invalidColumn.implicitHeight + 8

                        ColumnLayout {
                            id: invalidColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: invalidRow.leftPadding
                            anchors.rightMargin: invalidRow.rightPadding
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                McLabelLong {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignLeft
                                    text: String(invalidRow.model.takeName)
                                }
                                Image {
                                    objectName: "invalidTakeErrorIcon"
                                    Layout.preferredWidth: 20
                                    Layout.preferredHeight: 20
                                    sourceSize: Qt.size(20, 20)
                                    source: "qrc:/icons/icon_error.svg"
                                    McHoverTip {
                                        id: errorHover
                                        text: String(invalidRow.model.errorMsg)
                                    }
                                }
                            }
                            // Why the take cannot be imported, readable without hovering.
                            McLabel {
                                objectName: "invalidTakeReason"
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                fontSize: McTheme.fontSizeSmall
                                color: root.reasonColor
                                text: String(invalidRow.model.errorMsg)
                            }
                        }
                    }
                }
            }

            // --- files of the selected candidate ---
            ColumnLayout {
                objectName: "importVideosPane"
                Layout.preferredWidth: parent.width * 0.3
                Layout.maximumWidth: parent.width * 0.3
                Layout.fillHeight: true
                spacing: 4

                McLabel {
                    text: "Videos"
                    font.bold: true
                }
                ListView {
                    id: videosList
                    objectName: "candidateVideosList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.hasBackend ? mcImportTakesBackend.takeVideosModel : null
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        id: videosScroll
                    }
                    delegate: McListRow {
                        id: videoRow
                        objectName: "candidateVideo_" + model.videoFileName
                        required property var model
                        required property int index
                        readonly property bool isValid: !!model.isValid
                        selected: root.selectedVideoIndex === videoRow.index
                        scrollBarWidth: videosScroll.width
                        onClicked: root.selectVideo(videoRow.index, String(videoRow.model.videoSource))
                        height: videoColumn.implicitHeight + (videoRow.isValid ? 4 : 8)

                        ColumnLayout {
                            id: videoColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: videoRow.leftPadding
                            anchors.rightMargin: videoRow.rightPadding
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 32
                                spacing: 4
                                McLabel {
                                    textFormat: Text.PlainText
                                    text: String(videoRow.model.camId)
                                }
                                McLabel {
                                    text: "|"
                                    color: McTheme.mutedText
                                }
                                McLabelLong {
                                    objectName: "videoFileNameLabel"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignLeft
                                    text: String(videoRow.model.videoFileName)
                                    McHoverTip {
                                        id: fileHover
                                        text: String(videoRow.model.videoFileName)
                                    }
                                }
                                Button {
                                    objectName: "detailsButton"
                                    Layout.preferredHeight: 32
                                    flat: true
                                    text: "Details"
                                    font.pointSize: McTheme.fontSizeSmall
                                    McHoverTip {
                                        text: String(videoRow.model.detailText)
                                    }
                                }
                                Image {
                                    objectName: "videoValidIcon"
                                    Layout.preferredWidth: 20
                                    Layout.preferredHeight: 20
                                    sourceSize: Qt.size(20, 20)
                                    source: videoRow.isValid ? "qrc:/icons/icon_valid.svg" : "qrc:/icons/icon_error.svg"
                                    McHoverTip {
                                        id: videoErrorHover
                                        when: !videoRow.isValid
                                        text: String(videoRow.model.errorMsg || "")
                                    }
                                }
                            }
                            // Why the file cannot be imported, readable without hovering.
                            McLabel {
                                objectName: "invalidVideoReason"
                                visible: !videoRow.isValid
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                fontSize: McTheme.fontSizeSmall
                                color: root.reasonColor
                                text: String(videoRow.model.errorMsg || "")
                            }
                        }
                    }
                }
            }

            // --- preview ---
            Rectangle {
                objectName: "importPreviewPane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: McTheme.videoBackground
                radius: McTheme.listRowRadius

                McVideoPlayer {
                    id: previewPlayer
                    anchors.fill: parent
                }
                // On a plate: at the end of a video the hint lies over its last frame.
                Rectangle {
                    anchors.centerIn: previewHint
                    width: previewHint.contentWidth + 16
                    height: previewHint.contentHeight + 8
                    radius: McTheme.listRowRadius
                    color: McTheme.videoCaption
                    visible: previewHint.visible
                }
                McLabel {
                    id: previewHint
                    objectName: "previewHint"
                    anchors.centerIn: parent
                    width: parent.width - 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    visible: previewPlayer.playbackState === 0
                    text: "Click on the video name to preview video"
                    color: McTheme.mutedText
                }
            }
        }
    }
}

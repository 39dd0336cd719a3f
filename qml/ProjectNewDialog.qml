import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Creates a project: name, processing mode, camera model and number of cameras.
Dialog {
    id: root

    readonly property bool localSupported: typeof mcAppManager.isPlatformSupportLocalProcessing === "function"
                                           ? mcAppManager.isPlatformSupportLocalProcessing() : false
    readonly property string runMode: localRadio.checked ? "Local" : "Cloud"
    // The models offered for the chosen mode (maps with "cameraType", "displayName", "displayNameRes").
    property var cameraModels: []
    readonly property alias nameField: nameField
    readonly property alias cameraCombo: cameraCombo
    readonly property alias cameraSpin: cameraSpin

    function reloadCameraModels() {
        let models = []
        if (typeof mcCameraModels !== "undefined")
            models = runMode === "Local" ? mcCameraModels.localCameraModels : mcCameraModels.cloudCameraModels
        cameraModels = models ? models : []
        cameraCombo.currentIndex = -1
    }

    // The map for createProject, or null (with the warning shown) while no camera model is chosen.
    function projectParams() {
        const model = cameraCombo.currentIndex >= 0 ? cameraModels[cameraCombo.currentIndex] : undefined
        if (!model) {
            globalWarningDialog.openWithMessage("Please select a camera model")
            return null
        }
        return {
            "projectName": nameField.text,
            "cameraType": model.cameraType,
            "cameraNumber": cameraSpin.value,
            "runMode": runMode
        }
    }

    function confirm() {
        const params = projectParams()
        if (!params)
            return
        if (typeof mcAppManager.createProject === "function")
            mcAppManager.createProject(params)
        close()
    }

    function cancel() {
        close()
        if (!gProject && typeof launchProjectDialog !== "undefined")
            launchProjectDialog.open()
    }

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    width: parent ? parent.width * 0.45 : 800
    height: parent ? parent.height * 0.55 : 500
    title: "New Project"
    closePolicy: Popup.NoAutoClose

    onAboutToShow: {
        nameField.text = ""
        nameField.placeholderText = typeof mcAppManager.getNewProjectNameCandidate === "function"
                ? mcAppManager.getNewProjectNameCandidate() : ""
        const mode = typeof mcAppManager.getDefaultProjectRunMode === "function"
                ? mcAppManager.getDefaultProjectRunMode() : "Cloud"
        if (mode === "Local" && localSupported)
            localRadio.checked = true
        else
            cloudRadio.checked = true
        cameraSpin.value = 2
        reloadCameraModels()
        nameField.forceActiveFocus()
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    header: Item {
        implicitHeight: headerLabel.implicitHeight + 8
        McDialogHeader {
            id: headerLabel
            anchors.left: parent.left
            text: root.title
        }
        McRoundIconButton {
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.top: parent.top
            anchors.topMargin: 8
            width: 36
            height: 36
            text: "\u2715"
            onClicked: root.cancel()
        }
    }

    contentItem: GridLayout {
        columns: 2
        columnSpacing: 16
        rowSpacing: 14

        McLabel {
            text: "Project Name:"
        }
        TextField {
            id: nameField
            objectName: "projectNameField"
            Layout.fillWidth: true
            font.pointSize: McTheme.fontSize
            selectByMouse: true
            validator: RegularExpressionValidator {
                regularExpression: /^[A-Za-z0-9_-]*$/
            }
        }

        McLabel {
            text: "Processing Mode:"
        }
        RowLayout {
            spacing: 12
            ButtonGroup {
                id: modeGroup
                buttons: [localRadio, cloudRadio]
                onClicked: root.reloadCameraModels()
            }
            RadioButton {
                id: localRadio
                objectName: "localRadio"
                text: "Local"
                enabled: root.localSupported
                font.pointSize: McTheme.fontSize
                // A disabled control gets no hover: the area above it shows the reason.
                McHoverTip {
                    id: localHover
                    when: !localRadio.enabled
                    text: "Local processing is not supported on this platform"
                }
            }
            RadioButton {
                id: cloudRadio
                objectName: "cloudRadio"
                text: "Cloud"
                font.pointSize: McTheme.fontSize
                onClicked: {
                    mcCloudService.tryRefreshToken()
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Item {
            visible: cloudRadio.checked
            Layout.preferredHeight: 1
        }
        RowLayout {
            objectName: "loginArea"
            visible: cloudRadio.checked
            spacing: 12
            Button {
                objectName: "loginButton"
                readonly property bool signedIn: mcCloudService.isAuthorized
                text: signedIn ? "Logout" : "Login"
                enabled: signedIn || !mcCloudService.isRunning
                onClicked: {
                    if (signedIn)
                        mcCloudService.logout()
                    else
                        appWindow.openAuthDialog()
                }
            }
            McAuthStatusBar {
                objectName: "newProjectAuthStatus"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
            }
        }

        McLabel {
            text: "Camera Type:"
        }
        McComboBox {
            id: cameraCombo
            objectName: "cameraCombo"
            Layout.fillWidth: true
            model: root.cameraModels
            textRole: "displayNameRes"
            maxVisibleItems: 8
            currentIndex: -1
            displayText: currentIndex < 0 || !root.cameraModels[currentIndex] ? "Please select a camera model"
                                                                             : root.cameraModels[currentIndex].displayName
        }

        McLabel {
            text: "Number of Cameras:"
        }
        McSpinBox {
            id: cameraSpin
            objectName: "cameraSpin"
            from: 2
            to: 12
            value: 2
        }

        Item {
            Layout.columnSpan: 2
            Layout.fillHeight: true
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "okButton"
            text: "Ok"
            highlighted: true
            onClicked: root.confirm()
        }
        Button {
            objectName: "cancelButton"
            text: "Cancel"
            flat: true
            onClicked: root.cancel()
        }
    }
}

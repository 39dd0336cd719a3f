import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The actor profiles of the project: each with its name (renamed in place), whether its body has been
// measured, and a delete button.
Rectangle {
    id: root
    objectName: "actorProfilesView"

    required property WarningDialog warningDialog
    readonly property alias listView: list

    color: Qt.darker(Material.background, 1.1)
    border.color: McTheme.paneBorder
    border.width: 1
    radius: McTheme.paneRadius
    clip: true

    function isValidName(text) {
        const project = mcAppManager.project
        return text.length > 0 && !!project && project.isActorProfileValidName(text)
    }

    // A profile in a track configuration, or linked to the take that creates it, is kept; the user is
    // told why.
    function deleteProfile(profileId) {
        const project = mcProjectManager.project
        if (project && project.isActorProfileUsed(profileId)) {
            root.warningDialog.openWithMessage("This actor profile is used by other takes. Cannot delete it.")
            return
        }
        if (project && project.isActorProfileLinked(profileId)) {
            root.warningDialog.openWithMessage(
                        "This actor profile is created by a take. Remove it from that take's settings first.")
            return
        }
        if (!mcProjectManager.deleteActorProfile(profileId))
            root.warningDialog.openWithMessage("The actor profile could not be deleted.")
    }

    Rectangle {
        id: header
        objectName: "actorProfilesHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 30
        color: "#202634"
        border.color: "#282c36"
        radius: McTheme.paneRadius

        McLabel {
            anchors.centerIn: parent
            text: "Actor Profiles"
            font.bold: true
            opacity: 0.8
        }
    }

    ListView {
        id: list
        objectName: "actorProfilesList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 2
        clip: true
        model: mcProjectManager.actorProfilesModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
        }

        delegate: Item {
            id: row
            objectName: "actorProfileRow_" + model.profileId
            required property var model
            width: list.width - scrollBar.width
            height: 35

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 2
                spacing: 6

                McEditableText {
                    id: nameEditor
                    objectName: "profileNameEditor"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: row.model.profileName
                    fontSize: McTheme.fontSizeSmall
                    validationFunction: candidate => root.isValidName(candidate)
                    onTextConfirmed: newText => mcProjectManager.updateActorProfileName(row.model.profileId, newText)
                }
                Rectangle {
                    objectName: "profileReadyDot"
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    radius: 7
                    color: row.model.profileIsReady ? McTheme.stateGood : McTheme.stateNone
                    McHoverTip {
                        text: row.model.profileIsReady ? "Ready to use" : "Profile data is not calculated yet"
                        delay: 250
                    }
                }
                McRoundIconButton {
                    objectName: "profileDeleteButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    icon.source: "qrc:/icons/icon_delete.svg"
                    onClicked: root.deleteProfile(row.model.profileId)
                    McHoverTip {
                        text: "Delete actor profile"
                        delay: 250
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "Strings.js" as Strings

// Versions of the application and the engine, the maker's notice and links. Created on demand.
Dialog {
    id: root
    objectName: "aboutDialog"

    readonly property string apiMode: mcAppManager.isDevCloudApi() ? "Green" : "Production"
    readonly property string aboutText: "<p>Vorn Pro Version: <span style=\"color:" + McTheme.highlightText + "\">" + apiMode + " "
                                        + Strings.escapeHtml(mcAppManager.getVersion()) + "</span></p>"
                                        + "<p>Zoroz Engine Version: <span style=\"color:" + McTheme.highlightText + "\">"
                                        + Strings.escapeHtml(mcAppManager.getEngineVersion()) + "</span></p>"
                                        + "<p>" + Strings.escapeHtml(McConstants.makerNotice) + "</p>"
                                        + "<p><a href=\"" + Strings.escapeHtml(McConstants.links.website_url) + "\">"
                                        + Strings.escapeHtml(McConstants.links.website_url) + "</a></p>"

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    title: "About"

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McTheme.dialogRadius
    }

    contentItem: Column {
        spacing: 16
        McDialogMessage {
            objectName: "aboutText"
            text: root.aboutText
            textFormat: Text.RichText
            font.pointSize: 14
            maxWidth: root.parent ? root.parent.width / 2 : 640
            label.linkColor: McTheme.link
        }
        Button {
            objectName: "checkNewVersionButton"
            text: " Check new version "
            onClicked: Qt.openUrlExternally(McConstants.links.download_url)
        }
    }

    standardButtons: Dialog.Ok
}

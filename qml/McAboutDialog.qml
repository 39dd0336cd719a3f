import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Versions of the application and the engine, the maker's notice and links. Created on demand.
Dialog {
    id: root
    objectName: "aboutDialog"

    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    readonly property string apiMode: mcAppManager.isDevCloudApi() ? "Green" : "Production"
    readonly property string aboutText: "<p>Vorn Pro Version: <span style=\"color:#ffcc00\">" + apiMode + " "
                                        + escapeHtml(mcAppManager.getVersion()) + "</span></p>"
                                        + "<p>Zoroz Engine Version: <span style=\"color:#ffcc00\">"
                                        + escapeHtml(mcAppManager.getEngineVersion()) + "</span></p>"
                                        + "<p>" + escapeHtml(McConstants.makerNotice) + "</p>"
                                        + "<p><a href=\"" + escapeHtml(McConstants.links.website_url) + "\">"
                                        + escapeHtml(McConstants.links.website_url) + "</a></p>"

    modal: true
    Overlay.modal: McDialogVeil {}
    anchors.centerIn: parent
    title: "About"

    header: McDialogHeader {
        text: root.title
    }

    background: Rectangle {
        color: Material.dialogColor
        radius: McConstants.dialogRadius
    }

    contentItem: Column {
        spacing: 16
        McDialogMessage {
            objectName: "aboutText"
            text: root.aboutText
            textFormat: Text.RichText
            font.pointSize: 14
            maxWidth: root.parent ? root.parent.width / 2 : 640
            label.linkColor: "#00bfff"
        }
        Button {
            objectName: "checkNewVersionButton"
            text: " Check new version "
            onClicked: Qt.openUrlExternally(McConstants.links.download_url)
        }
    }

    standardButtons: Dialog.Ok
}

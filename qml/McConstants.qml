pragma Singleton
import QtQuick
import Qt.labs.settings

// Values shared by every view of the module.
QtObject {
    readonly property color takeExtrinsicTypeColor: McTheme.takeExtrinsicType
    readonly property color takeActionTypeColor: McTheme.takeActionType
    readonly property int dialogRadius: McTheme.dialogRadius

    readonly property string makerNotice: "Copyright \u00A9 Vornia. All rights reserved."

    // The maker's addresses. They are entries of the settings store (section "links" of settings.ini),
    // so that a deployment can point them elsewhere without a new build.
    readonly property Settings links: Settings {
        category: "links"
        property string documentation_url: "https://www.vornia.example/docs"
        // The page about the processing models (the "?" of an action take's model).
        property string models_documentation_url: "https://www.vornia.example/docs/models"
        property string download_url: "https://www.vornia.example/download"
        property string website_url: "https://www.vornia.example"
        property string support_email: "support@vornia.example"
    }
}

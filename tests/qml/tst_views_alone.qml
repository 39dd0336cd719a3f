import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// Each view loads on its own, with stand-ins for what the window hands it and none of the window's
// ids or font properties in scope: any warning (a name reached through the scope chain, a missing
// required property, a failed assignment) fails the test.
Item {
    id: scene
    width: 1400
    height: 900

    WarningDialog {
        id: warningStandIn
    }
    YesNoDialog {
        id: yesNoStandIn
    }
    McProgressDialog {
        id: progressStandIn
    }
    QtObject {
        id: settingsStandIn
        property int takesViewSortOrder: 1
    }
    QtObject {
        id: diagnosisStandIn
        property string lastTake: "none"
        function generateDiagnosisData(takeId) {
            lastTake = takeId
        }
        function showDiagnosisGenResultMsg(success, path, error) {}
    }

    Component {
        id: takesView
        TakesView {
            anchors.fill: parent
            settings: settingsStandIn
            warningDialog: warningStandIn
            yesNoDialog: yesNoStandIn
            diagnosis: diagnosisStandIn
        }
    }
    Component {
        id: takeVideosView
        TakeVideosView {
            anchors.fill: parent
            progressDialog: progressStandIn
            warningDialog: warningStandIn
        }
    }
    Component {
        id: importFolderDialog
        ImportFolderDialog {
            progressDialog: progressStandIn
            warningDialog: warningStandIn
        }
    }
    Component {
        id: centralView
        ProjectContentCentralView {
            anchors.fill: parent
            settings: settingsStandIn
            warningDialog: warningStandIn
            yesNoDialog: yesNoStandIn
            progressDialog: progressStandIn
            diagnosis: diagnosisStandIn
        }
    }
    Component {
        id: contentView
        ProjectContentView {
            anchors.fill: parent
            settings: settingsStandIn
            warningDialog: warningStandIn
            yesNoDialog: yesNoStandIn
            progressDialog: progressStandIn
            diagnosis: diagnosisStandIn
        }
    }
    Component {
        id: videosMainView
        ProjectVideosMainView {
            anchors.fill: parent
        }
    }
    Component {
        id: toolBar
        McProjectToolBar {
            width: 400
            height: 30
        }
    }
    Component {
        id: statusBar
        McProjectStatusBar {
            width: 400
            height: 30
        }
    }

    TestCase {
        name: "ViewsAlone"
        when: windowShown

        function init() {
            failOnWarning(/.*/)
        }

        function test_loadsAlone_data() {
            return [
                {tag: "TakesView", component: takesView, objectName: "takesView"},
                {tag: "TakeVideosView", component: takeVideosView, objectName: "takeVideosView"},
                {tag: "ImportFolderDialog", component: importFolderDialog, objectName: "importFolderDialog"},
                {tag: "ProjectContentCentralView", component: centralView, objectName: "projectContentCentralView"},
                {tag: "ProjectContentView", component: contentView, objectName: "projectContentView"},
                {tag: "ProjectVideosMainView", component: videosMainView, objectName: ""},
                {tag: "McProjectToolBar", component: toolBar, objectName: ""},
                {tag: "McProjectStatusBar", component: statusBar, objectName: ""}
            ]
        }

        function test_loadsAlone(data) {
            const view = createTemporaryObject(data.component, scene)
            verify(view, data.tag + " was made")
            if (data.objectName !== "")
                compare(view.objectName, data.objectName)
            if (view.open !== undefined) {
                view.open()
                tryVerify(() => view.opened)
                view.close()
                tryVerify(() => !view.visible)
            }
            wait(0) // bindings and deferred calls of the first frame
        }

        // The takes view takes its order from the settings it is given and stores a new one there.
        function test_takesViewUsesGivenSettings() {
            settingsStandIn.takesViewSortOrder = 1
            const view = createTemporaryObject(takesView, scene)
            compare(view.sortOrder, 1)
            compare(view.sortLabel.text, "Sort: Created \u25BC")
            view.switchSortOrder()
            compare(settingsStandIn.takesViewSortOrder, 0)
            compare(view.sortLabel.text, "Sort:    Name \u25BC")
        }

        // Without a cloud project the diagnostics go to the window's diagnosis function it was given.
        function test_takesViewDiagnosisGoesToGivenWindow() {
            const view = createTemporaryObject(takesView, scene)
            view.collectDiagnostics("take_7", () => {})
            compare(diagnosisStandIn.lastTake, "take_7")
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The actor profile an action take creates: none, one of the project's profiles, or a new one named
// after the take.
Item {
    id: root
    objectName: "takeLinkActorProfile"

    property var take: null
    property var settings: null
    // "", then one entry per profile of the project, then "Create New".
    property var entries: []
    readonly property alias profileChooser: profileChooser

    function readEntries() {
        const project = mcProjectManager.project
        const out = [{
                         "profileId": "",
                         "text": ""
                     }]
        const ids = project ? project.getActorProfileIds() : []
        for (let i = 0; i < ids.length; ++i) {
            const p = project.getActorProfile(ids[i])
            if (p)
                out.push({
                             "profileId": String(ids[i]),
                             "text": String(p.actorName)
                         })
        }
        out.push({
                     "profileId": "",
                     "text": "Create New",
                     "isNew": true
                 })
        root.entries = out
        showLinked()
    }

    // The linked profile's entry; the first entry without a link or when the profile is not listed.
    function showLinked() {
        const linked = root.settings ? String(root.settings.linkedActorProfileId) : ""
        let index = 0
        for (let i = 1; linked !== "" && i < root.entries.length - 1; ++i)
            if (root.entries[i].profileId === linked)
                index = i
        profileChooser.currentIndex = index
    }

    function choose(index) {
        if (!root.settings || !root.take || index < 0 || index >= root.entries.length)
            return
        const e = root.entries[index]
        if (e.isNew) {
            const id = mcProjectManager.createActorProfile(String(root.take.takeName))
            if (id !== "")
                link(id)
        } else if (e.profileId === "") {
            root.settings.removeLinkedActorProfile()
        } else {
            link(e.profileId)
        }
        root.take.save()
        showLinked()
    }

    function link(profileId) {
        root.settings.setLinkedActorProfileId(profileId)
        root.settings.zorozModel = "m1"
    }

    onSettingsChanged: readEntries()
    Component.onCompleted: readEntries()

    Connections {
        target: mcProjectManager
        function onActorProfileCreated(actorProfileId) {
            root.readEntries()
        }
        function onActorProfileDeleted(actorProfileId) {
            root.readEntries()
        }
        function onActorProfileChanged(actorProfileId) {
            root.readEntries()
        }
    }

    Connections {
        target: root.settings
        function onLinkedActorProfileIdChanged(id) {
            root.showLinked()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 6
        spacing: 2

        McSettingRow {
            label: "Actor Profile Name"
            tip: "The actor profile that processing this take creates"

            McComboBox {
                id: profileChooser
                objectName: "linkProfileChooser"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                topInset: 0
                bottomInset: 0
                fontSize: McTheme.fontSizeSmall
                model: root.entries
                textRole: "text"
                displayText: currentIndex <= 0 ? "Select Actor" : currentText
                onActivated: index => root.choose(index)
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}

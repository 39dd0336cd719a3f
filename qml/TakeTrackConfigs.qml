import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The actors an action take identifies by their profiles: a chooser that adds a track configuration for
// a profile, and one row per track with its profile, the box-drawing button, the show toggle, its
// validity and a delete button.
Item {
    id: root
    objectName: "takeTrackConfigs"

    property var take: null
    property var settings: null
    // Holds the viewport's hint (`gViewportBackgroudTooltipText`); null: no hint is shown.
    property var hintHolder: null
    property int drawTrackId: mcProjectManager.getDrawBBoxTrackCfgId()
    // The project's profiles: {"profileId", "name"} each, in the project's order.
    property var profiles: []
    readonly property alias profileChooser: profileChooser
    readonly property alias trackList: trackList
    readonly property alias tracks: trackModel

    readonly property string drawHint: "Left click to draw, right click to delete"

    function setHint(text) {
        if (root.hintHolder)
            root.hintHolder.gViewportBackgroudTooltipText = text
    }

    function saveTake() {
        if (root.take)
            root.take.save()
    }

    function readProfiles() {
        const project = mcProjectManager.project
        const out = []
        const ids = project ? project.getActorProfileIds() : []
        for (let i = 0; i < ids.length; ++i) {
            const p = project.getActorProfile(ids[i])
            if (p)
                out.push({
                             "profileId": String(ids[i]),
                             "name": String(p.actorName)
                         })
        }
        root.profiles = out
        profileChooser.currentIndex = -1
    }

    function profileName(profileId) {
        for (let i = 0; i < root.profiles.length; ++i)
            if (root.profiles[i].profileId === profileId)
                return root.profiles[i].name
        return ""
    }

    function trackEntry(trackId) {
        const profileId = String(root.settings.getTrackActorProfileId(trackId))
        return {
            "trackId": trackId,
            "profileName": root.profileName(profileId),
            "isValid": !!root.settings.isTrackConfigValid(trackId),
            "isShow": !!root.settings.getTrackConfigIsShow(trackId)
        }
    }

    function rebuildTracks() {
        trackModel.clear()
        if (!root.settings)
            return
        const ids = root.settings.getTrackConfigIds()
        for (let i = 0; i < ids.length; ++i)
            trackModel.append(trackEntry(ids[i]))
    }

    function refreshTrack(trackId) {
        for (let i = 0; i < trackModel.count; ++i)
            if (trackModel.get(i).trackId === trackId) {
                trackModel.set(i, trackEntry(trackId))
                return
            }
    }

    function addProfile(index) {
        if (index < 0 || index >= root.profiles.length || !root.settings)
            return
        root.settings.addTrackConfig(root.profiles[index].profileId)
        root.settings.zorozModel = "m1"
        root.saveTake()
        profileChooser.currentIndex = -1
    }

    function toggleDrawing(trackId) {
        if (root.drawTrackId !== trackId) {
            mcProjectManager.setDrawBBoxTrackCfgId(trackId)
            root.settings.setTrackConfigIsShow(trackId, true)
            root.saveTake()
            root.setHint(root.drawHint)
        } else {
            root.stopDrawing()
        }
    }

    function stopDrawing() {
        mcProjectManager.setDrawBBoxTrackCfgId(-1)
        root.setHint("")
    }

    function removeTrack(trackId) {
        if (root.drawTrackId === trackId)
            root.stopDrawing()
        root.settings.removeTrackConfig(trackId)
        root.saveTake()
    }

    onSettingsChanged: rebuildTracks()
    Component.onCompleted: {
        readProfiles()
        rebuildTracks()
    }
    Component.onDestruction: setHint("")

    // Escape ends the drawing wherever the focus is.
    Shortcut {
        sequence: "Escape"
        enabled: root.drawTrackId >= 0
        onActivated: root.stopDrawing()
    }

    Connections {
        target: mcProjectManager
        function onDrawBBoxTrackCfgIdChanged(id) {
            root.drawTrackId = id
        }
        function onActorProfileCreated(actorProfileId) {
            root.readProfiles()
        }
        function onActorProfileDeleted(actorProfileId) {
            root.readProfiles()
        }
        function onActorProfileChanged(actorProfileId) {
            root.readProfiles()
            root.rebuildTracks()
        }
    }

    Connections {
        target: root.settings
        function onTrackConfigAdded(trackId) {
            root.rebuildTracks()
        }
        function onTrackConfigRemoved(trackId) {
            root.rebuildTracks()
        }
        function onTrackConfigChanged(trackId) {
            root.refreshTrack(trackId)
        }
    }

    ListModel {
        id: trackModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        McSettingRow {
            label: "Apply Actor Profiles"
            labelShare: 0.5

            McComboBox {
                id: profileChooser
                objectName: "trackProfileChooser"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                topInset: 0
                bottomInset: 0
                fontSize: McTheme.fontSizeSmall
                model: root.profiles
                textRole: "name"
                enabled: root.profiles.length > 0
                currentIndex: -1
                displayText: root.profiles.length === 0 ? "No Actors Created"
                                                        : currentIndex < 0 ? "Select Actor" : currentText
                onActivated: index => root.addProfile(index)
            }
        }

        ListView {
            id: trackList
            objectName: "trackConfigList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: trackModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: RowLayout {
                id: trackRow
                objectName: "trackRow_" + model.trackId
                required property var model
                readonly property bool isDrawn: root.drawTrackId === model.trackId
                width: trackList.width
                height: 30
                spacing: 4

                McLabelLong {
                    objectName: "trackProfileName"
                    text: trackRow.model.profileName
                    horizontalAlignment: Text.AlignLeft
                    fontSize: McTheme.fontSizeSmall
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                McRoundIconButton {
                    id: drawButton
                    objectName: "trackDrawButton"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    icon.source: "qrc:/icons/icon_bbox.svg"
                    icon.color: trackRow.isDrawn ? McTheme.stateGood : McTheme.foreground
                    onClicked: root.toggleDrawing(trackRow.model.trackId)
                    McPulse {
                        pulseRunning: !trackRow.model.isValid
                    }
                    McHoverTip {
                        text: "Draw a bounding box to identify the actor in at least one camera"
                        delay: 250
                    }
                }
                McRoundIconButton {
                    id: showToggle
                    objectName: "trackShowToggle"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    checkable: true
                    checked: trackRow.model.isShow
                    icon.source: checked ? "qrc:/icons/icon_eye.svg" : "qrc:/icons/icon_eye_off.svg"
                    icon.color: checked ? McTheme.foreground : McTheme.mutedText
                    onToggled: {
                        root.settings.setTrackConfigIsShow(trackRow.model.trackId, checked)
                        root.saveTake()
                    }
                    McHoverTip {
                        text: "Show/hide the boxes of this actor"
                        delay: 250
                    }
                }
                Rectangle {
                    objectName: "trackValidDot"
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    radius: 7
                    color: trackRow.model.isValid ? McTheme.stateGood : "red"
                    McHoverTip {
                        text: trackRow.model.isValid ? "The actor is identified in at least one camera"
                                                     : "Draw a box from top left to bottom right in at least one camera"
                        delay: 250
                    }
                }
                McRoundIconButton {
                    objectName: "trackDeleteButton"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    icon.source: "qrc:/icons/icon_delete.svg"
                    onClicked: root.removeTrack(trackRow.model.trackId)
                    McHoverTip {
                        text: "Remove this actor from the take"
                        delay: 250
                    }
                }
            }
        }
    }
}

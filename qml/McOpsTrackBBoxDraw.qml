import QtQuick
import "TrackColors.js" as TrackColors

// The boxes of the loaded action take's track configurations in one camera's view, in each track's
// colour. While a track is being drawn, a left drag draws its box for this camera and a right click
// deletes it; the box is stored in fractions of the view, so it keeps its place at any view size.
Item {
    id: root
    objectName: "trackBBoxDraw_" + cameraId

    required property string cameraId
    // The loaded take and, when it is an action take, its settings.
    property var take: null
    property var settings: null
    // The track being drawn, -1 when none.
    property int drawTrackId: -1
    readonly property bool isDrawing: drawTrackId >= 0 && !!settings
    readonly property alias boxes: boxModel
    readonly property alias mouseArea: mouse

    function profileName(trackId) {
        const profileId = root.settings ? String(root.settings.getTrackActorProfileId(trackId)) : ""
        const project = mcProjectManager.project
        const profile = profileId !== "" && project ? project.getActorProfile(profileId) : null
        return profile ? String(profile.actorName) : ""
    }

    function labelText(trackId) {
        const name = profileName(trackId)
        return name === "" ? String(trackId) : trackId + ": " + name
    }

    function indexOfTrack(trackId) {
        for (let i = 0; i < boxModel.count; ++i)
            if (boxModel.get(i).trackId === trackId)
                return i
        return -1
    }

    function entry(trackId, box) {
        return {
            "trackId": trackId,
            "nx": Number(box.nx) || 0,
            "ny": Number(box.ny) || 0,
            "nw": Number(box.nw) || 0,
            "nh": Number(box.nh) || 0,
            "isShow": root.settings ? !!root.settings.getTrackConfigIsShow(trackId) : true,
            "label": root.labelText(trackId)
        }
    }

    function rebuild() {
        boxModel.clear()
        if (!root.settings)
            return
        const list = root.settings.getTrackConfigsCamBBoxes(root.cameraId)
        for (let i = 0; i < list.length; ++i)
            boxModel.append(entry(list[i].trackId, list[i]))
    }

    // A track's box and show flag as stored; a track without a box for this camera changes nothing.
    function refreshTrack(trackId) {
        if (!root.settings)
            return
        const box = root.settings.getTrackConfigCamBBox(trackId, root.cameraId)
        if (!box)
            return
        const i = indexOfTrack(trackId)
        if (i < 0)
            boxModel.append(entry(trackId, box))
        else
            boxModel.set(i, entry(trackId, box))
    }

    function removeTrack(trackId) {
        const i = indexOfTrack(trackId)
        if (i >= 0)
            boxModel.remove(i)
    }

    function saveTake() {
        if (root.take)
            root.take.save()
    }

    function followActiveTake() {
        const take = mcProjectManager.activeTake
        root.take = take
        root.settings = take && String(take.takeType) === "Action" ? take.settingsAction : null
        rebuild()
    }

    Component.onCompleted: {
        root.drawTrackId = mcProjectManager.getDrawBBoxTrackCfgId()
        followActiveTake()
    }

    Connections {
        target: mcProjectManager
        function onTakeLoaded(takeId) {
            root.followActiveTake()
        }
        function onTakeClosed(takeId) {
            root.take = null
            root.settings = null
            root.rebuild()
        }
        function onTakeTypeChanged(takeId, takeType) {
            root.followActiveTake()
        }
        function onDrawBBoxTrackCfgIdChanged(id) {
            root.drawTrackId = id
        }
        function onActorProfileChanged(actorProfileId) {
            root.rebuild()
        }
    }

    Connections {
        target: root.settings
        function onTrackConfigRemoved(trackId) {
            root.removeTrack(trackId)
        }
        function onTrackConfigChanged(trackId) {
            root.refreshTrack(trackId)
        }
    }

    ListModel {
        id: boxModel
    }

    Repeater {
        model: boxModel
        delegate: Item {
            id: boxItem
            objectName: "trackBox_" + model.trackId
            required property var model
            readonly property color trackColor: TrackColors.trackColor(model.trackId)
            visible: model.isShow
            x: model.nx * root.width
            y: model.ny * root.height

            Rectangle {
                objectName: "trackBoxFrame"
                // A box dragged up or left has a negative size: drawn from its other corner.
                x: Math.min(0, boxItem.model.nw * root.width)
                y: Math.min(0, boxItem.model.nh * root.height)
                width: Math.abs(boxItem.model.nw * root.width)
                height: Math.abs(boxItem.model.nh * root.height)
                color: "transparent"
                border.width: 2
                border.color: boxItem.trackColor
            }
            Text {
                objectName: "trackBoxLabel"
                anchors.bottom: parent.top
                anchors.left: parent.left
                text: boxItem.model.label
                textFormat: Text.PlainText
                color: boxItem.trackColor
                font.pointSize: McTheme.fontSizeSmall
                style: Text.Outline
                styleColor: "#99000000"
            }
        }
    }

    MouseArea {
        id: mouse
        objectName: "trackBBoxMouse"
        anchors.fill: parent
        enabled: root.isDrawing
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: root.isDrawing ? Qt.CrossCursor : Qt.ArrowCursor
        property real pressX: 0
        property real pressY: 0
        property int boxIndex: -1

        function fraction(v, size) {
            return size > 0 ? v / size : 0
        }

        onPressed: mouseEvent => {
            const trackId = root.drawTrackId
            if (mouseEvent.button === Qt.RightButton) {
                boxIndex = -1
                root.settings.removeTrackConfigCamBox(trackId, root.cameraId)
                root.saveTake()
                root.removeTrack(trackId)
                return
            }
            pressX = Math.max(0, Math.min(mouseEvent.x, root.width))
            pressY = Math.max(0, Math.min(mouseEvent.y, root.height))
            const start = {
                "nx": fraction(pressX, root.width),
                "ny": fraction(pressY, root.height),
                "nw": 0,
                "nh": 0
            }
            boxIndex = root.indexOfTrack(trackId)
            const e = root.entry(trackId, start)
            e.isShow = true
            if (boxIndex < 0) {
                boxModel.append(e)
                boxIndex = boxModel.count - 1
            } else {
                boxModel.set(boxIndex, e)
            }
        }
        onPositionChanged: mouseEvent => {
            if (boxIndex < 0 || !(mouseEvent.buttons & Qt.LeftButton))
                return
            const px = Math.max(0, Math.min(mouseEvent.x, root.width))
            const py = Math.max(0, Math.min(mouseEvent.y, root.height))
            boxModel.setProperty(boxIndex, "nw", fraction(px - pressX, root.width))
            boxModel.setProperty(boxIndex, "nh", fraction(py - pressY, root.height))
        }
        onReleased: mouseEvent => {
            if (mouseEvent.button !== Qt.LeftButton || boxIndex < 0)
                return
            const b = boxModel.get(boxIndex)
            boxIndex = -1
            root.settings.setTrackConfigCamBox(root.drawTrackId, root.cameraId,
                                               {"nx": b.nx, "ny": b.ny, "nw": b.nw, "nh": b.nh})
            root.saveTake()
        }
    }
}

import QtQuick

// The clap window and the processed sequence of a take, written into its settings: each change that
// differs from the stored value is stored and the take saved. The boxes are usable once the take has
// videos, and no time goes past the take's video duration.
McSyncTimeBox {
    id: root
    objectName: "takeSyncTimeBox"

    property var take: null
    // McExtrinsicSettings or McActionSettings of the take.
    property var settings: null

    function save() {
        if (root.take)
            root.take.save()
    }

    // Shows the stored values, the limit and whether the boxes can be used.
    function load() {
        if (!root.take || !root.settings)
            return
        root.syncTimeChecked = !!root.settings.isSyncVideoWithClaps
        root.setFirstClapStartTimeSeconds(root.settings.firstClapStartTimeSeconds)
        root.setLastClapEndTimeSeconds(root.settings.lastClapEndTimeSeconds)
        root.setActionStartTimeSeconds(root.settings.actionStartTimeSeconds)
        root.setActionEndTimeSeconds(root.settings.actionEndTimeSeconds)
        const durationMs = Number(root.take.videoDuration)
        root.setUpperLimitTimeSeconds(durationMs > 0 ? Math.floor(durationMs / 1000) : -1)
        root.enabled = Number(root.take.numVideos) > 0
    }

    function store(name, seconds) {
        if (!root.settings || Number(root.settings[name]) === seconds)
            return
        root.settings[name] = seconds
        root.save()
    }

    cropTimeStartTimeText: "Sequence start time"
    cropTimeEndTimeText: "Sequence end time"

    onFirstClapStartTimeSecondsChanged: seconds => store("firstClapStartTimeSeconds", seconds)
    onLastClapEndTimeSecondsChanged: seconds => store("lastClapEndTimeSeconds", seconds)
    onActionStartTimeSecondsChanged: seconds => store("actionStartTimeSeconds", seconds)
    onActionEndTimeSecondsChanged: seconds => store("actionEndTimeSeconds", seconds)
    onSyncTimeCheckedChanged: {
        if (root.settings && !!root.settings.isSyncVideoWithClaps !== root.syncTimeChecked) {
            root.settings.isSyncVideoWithClaps = root.syncTimeChecked
            root.save()
        }
    }

    Component.onCompleted: load()

    Connections {
        target: mcProjectManager
        function onTakeVideoAdded(takeId, cameraId, takeVideo) {
            if (root.take && takeId === String(root.take.takeId))
                root.load()
        }
    }
}

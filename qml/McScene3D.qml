import QtQuick
import QtQuick3D

// The result scene shared by the free 3D view and every camera overlay: lights, world axes, and under
// one node turned from the results' z-up axes to the scene's y-up axes, the animated actors, the
// calibrated cameras and the capture area. Each animation is a QML scene converted from a GLB file by
// mcScene3dService and loaded at run time; its timeline never plays by itself but follows the video
// clock, one frame ahead of the shown time stamp.
Node {
    id: root
    objectName: "mcScene"

    readonly property alias resultsNode: captureResults
    readonly property alias actorsNode: actors
    readonly property alias animationsNode: animations
    readonly property alias calibCamerasNode: calibCameras
    readonly property alias captureArea: captureArea
    readonly property alias axes: axes

    // [{cameraId, node}] of the shown calibrated cameras; reassigned on every change, so that its change
    // signal (calibCameraNodesChanged) tells the views.
    property var calibCameraNodes: []
    // The animation loaders, in the order their conversions answered.
    property var animationLoaders: []
    // GLB paths asked for since the last reset and not answered yet (a path may be asked twice).
    property var pendingGlbPaths: []

    // One frame of the active take in milliseconds: its smallest video frame rate, or 60 fps without one.
    function frameOffsetMs(minFps) {
        const fps = minFps > 0 ? minFps : 60
        return 1000 / fps
    }

    function activeTakeMinFps() {
        const take = mcProjectManager.activeTake
        return take ? take.videoMinFps : 0
    }

    // ---- animations

    function cleanUpSceneAnimations() {
        for (const loader of animationLoaders)
            loader.destroy()
        animationLoaders = []
        pendingGlbPaths = []
    }

    function loadTrackAnimations(files) {
        cleanUpSceneAnimations()
        const pending = []
        for (const f of files)
            pending.push(String(f))
        pendingGlbPaths = pending
        for (const f of pending)
            mcScene3dService.genQmlAnimationFilesFromGlb(f)
    }

    function reloadActiveTakeAnimation(takeId) {
        const take = mcProjectManager.getTake(takeId)
        if (!take) {
            console.error("reloadActiveTakeAnimation: take " + takeId + " not found")
            return
        }
        loadTrackAnimations(take.takeAction_GetTrackAnimGlbPaths())
    }

    function addAnimationLoader(qmlPath) {
        const loader = animationLoaderComponent.createObject(animations, {"visible": false, "source": qmlPath})
        animationLoaders = animationLoaders.concat([loader])
        return loader
    }

    function setAnimationsTime(timestampMs) {
        for (const loader of animationLoaders)
            if (loader.timeline)
                loader.timeline.currentFrame = timestampMs + loader.timeOffsetMs
    }

    Component {
        id: animationLoaderComponent

        Loader3D {
            property var timelineAnimation: null
            property var timeline: null
            property real frameRate: 0
            property real timeOffsetMs: 0

            onStatusChanged: {
                if (status === Loader3D.Error) {
                    console.error("Failed to load model: " + source)
                    return
                }
                if (status !== Loader3D.Ready || !item)
                    return
                const anim = mcScene3dService.findObjectByClass(item, "QQuickTimelineAnimation")
                const line = mcScene3dService.findObjectByClass(item, "QQuickTimeline")
                if (!anim || !line)
                    return
                const minFps = root.activeTakeMinFps()
                frameRate = minFps > 0 ? minFps : 60
                timeOffsetMs = root.frameOffsetMs(minFps)
                timelineAnimation = anim
                timeline = line
                visible = true
                line.currentFrame = timeOffsetMs
                anim.pause()
            }
        }
    }

    // ---- calibrated cameras and the capture area

    function setAxesVisible(on) {
        axes.visible = on
    }

    function removeCalibNodes() {
        for (const entry of calibCameraNodes)
            entry.node.destroy()
        calibCameraNodes = []
    }

    function calibNodeOf(cameraId) {
        for (const entry of calibCameraNodes)
            if (entry.cameraId === cameraId)
                return entry.node
        return null
    }

    function addCalibNode(calib) {
        const node = calibCameraComponent.createObject(calibCameras, {
            "cameraID": calib.cameraID,
            "position": calib.getQtLocalPosition(),
            "rotation": calib.getQtLocalQuaternion(),
            "projection": calib.getQtProjection(0.1, 1000)
        })
        calibCameraNodes = calibCameraNodes.concat([{"cameraId": calib.cameraID, "node": node}])
        return node
    }

    function updateCalibNode(calib) {
        const node = calibNodeOf(calib.cameraID)
        if (!node)
            return
        node.position = calib.getQtLocalPosition()
        node.rotation = calib.getQtLocalQuaternion()
        node.projection = calib.getQtProjection(0.1, 1000)
    }

    function onCalibAdded(calib) {
        if (calibNodeOf(calib.cameraID))
            updateCalibNode(calib)
        else
            addCalibNode(calib)
        setAxesVisible(calib.hasRt)
    }

    function onCalibChanged(calib) {
        onCalibAdded(calib)
    }

    function onCalibRemoved(cameraId) {
        const kept = []
        for (const entry of calibCameraNodes) {
            if (entry.cameraId === cameraId)
                entry.node.destroy()
            else
                kept.push(entry)
        }
        calibCameraNodes = kept
        if (kept.length === 0)
            setAxesVisible(false)
    }

    function loadProjectActiveCalibration() {
        setAxesVisible(false)
        captureArea.reset()
        removeCalibNodes()
        const project = mcProjectManager.project
        if (!project || !project.isValidActiveCalibration)
            return
        const calibSet = mcProjectManager.activeCalib
        if (!calibSet)
            return
        setAxesVisible(true)
        for (const cameraId of calibSet.getCameraIDs()) {
            const calib = calibSet.getCalibration(cameraId)
            if (!calib)
                continue
            addCalibNode(calib)
            setAxesVisible(calib.hasRt)
        }
        captureArea.updateShape(calibSet.getPolyCaptureArea())
    }

    Component {
        id: calibCameraComponent
        CalibCamera {}
    }

    // ---- the scene

    PointLight { position: Qt.vector3d(10, 5, 10); ambientColor: "#202020"; brightness: 1.5 }
    PointLight { position: Qt.vector3d(-10, 5, -10); ambientColor: "#202020"; brightness: 1.5 }
    PointLight { position: Qt.vector3d(-10, 5, 10); ambientColor: "#202020"; brightness: 1.5 }
    PointLight { position: Qt.vector3d(10, 5, -10); ambientColor: "#202020"; brightness: 1.5 }

    Node {
        id: axes
        objectName: "sceneAxes"
        visible: false

        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0, 0.5, 0)
            scale: Qt.vector3d(0.0005, 0.01, 0.0005)
            materials: DefaultMaterial { diffuseColor: "green"; lighting: DefaultMaterial.NoLighting }
        }
        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0, 0, 0.5)
            eulerRotation: Qt.vector3d(90, 0, 0)
            scale: Qt.vector3d(0.0005, 0.01, 0.0005)
            materials: DefaultMaterial { diffuseColor: "red"; lighting: DefaultMaterial.NoLighting }
        }
        Model {
            source: "#Cylinder"
            position: Qt.vector3d(0.5, 0, 0)
            eulerRotation: Qt.vector3d(0, 0, 90)
            scale: Qt.vector3d(0.0005, 0.01, 0.0005)
            materials: DefaultMaterial { diffuseColor: "blue"; lighting: DefaultMaterial.NoLighting }
        }
    }

    Node {
        id: captureResults
        objectName: "sceneCaptureResults"
        eulerRotation.x: -90

        Node {
            id: actors
            objectName: "sceneActors"

            Node {
                id: animations
                objectName: "sceneAnimations"
            }
        }

        Node {
            id: calibCameras
            objectName: "sceneCalibCameras"
        }

        CaptureAreaModel {
            id: captureArea
            objectName: "sceneCaptureArea"
        }
    }

    Connections {
        target: mcScene3dService
        function onQmlAnimationGeneratedFor(glbAnimPath, qmlPath) {
            const i = root.pendingGlbPaths.indexOf(glbAnimPath)
            if (i < 0)
                return // an answer to a request made before the last reset
            const pending = root.pendingGlbPaths.slice()
            pending.splice(i, 1)
            root.pendingGlbPaths = pending
            root.addAnimationLoader(qmlPath)
        }
    }

    Connections {
        target: mcProjectManager
        function onTakeLoaded(takeId) {
            root.reloadActiveTakeAnimation(takeId)
        }
        function onActiveTakeResultChanged(takeId) {
            root.reloadActiveTakeAnimation(takeId)
        }
        // A closed take (another project opened, the take deleted) leaves no figure behind.
        function onTakeClosed() {
            root.cleanUpSceneAnimations()
        }
        function onActiveCalibrationChanged() {
            root.loadProjectActiveCalibration()
        }
    }

    Connections {
        target: mcAppManager
        function onProjectOpened() {
            root.loadProjectActiveCalibration()
        }
    }

    Connections {
        target: mcSyncMediaPlayer
        function onMediaPlayingTicked(timestampMs) {
            root.setAnimationsTime(timestampMs)
        }
    }
}

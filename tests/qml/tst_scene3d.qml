import QtQuick
import QtQuick3D
import QtTest
import "qrc:/qml"

// The shared 3D scene's logic (no rendering here: the offscreen platform draws no 3D): animations
// converted by the real service and driven by the video clock, camera nodes and the axes, the capture
// area.
Item {
    id: top
    width: 400
    height: 300

    McScene3D {
        id: scene
    }

    SignalSpy {
        id: answers
        target: mcScene3dService
        signalName: "qmlAnimationGeneratedFor"
    }

    // A calibration as the scene reads it.
    function calib(cameraId, hasRt) {
        return {
            cameraID: cameraId,
            hasRt: hasRt,
            getQtLocalPosition: () => Qt.vector3d(1, 2, 3),
            getQtLocalQuaternion: () => Qt.quaternion(1, 0, 0, 0),
            getQtProjection: (n, f) => Qt.matrix4x4()
        }
    }

    TestCase {
        name: "Scene3D"

        function cleanup() {
            scene.cleanUpSceneAnimations()
            answers.clear()
        }

        function test_frameOffset_data() {
            return [
                {tag: "no frame rate", fps: 0, offset: 1000 / 60},
                {tag: "unknown frame rate", fps: -1, offset: 1000 / 60},
                {tag: "10 fps", fps: 10, offset: 100},
                {tag: "30 fps", fps: 30, offset: 1000 / 30}
            ]
        }
        function test_frameOffset(data) {
            fuzzyCompare(scene.frameOffsetMs(data.fps), data.offset, 1e-9)
        }

        function loaderReady(loader) {
            return loader.status === Loader3D.Ready && loader.timeline !== null
        }

        // A loaded animation stands one frame ahead of the clock (no take loaded: 60 fps) and never
        // plays by itself.
        function test_animationFollowsTheClock() {
            verify(qmlTestGlbPaths.length === 2, "the test animations were written")
            scene.loadTrackAnimations([qmlTestGlbPaths[0]])
            tryVerify(() => scene.animationLoaders.length === 1, 60000)
            const loader = scene.animationLoaders[0]
            tryVerify(() => loaderReady(loader), 10000)
            compare(loader.parent, scene.animationsNode)
            verify(loader.visible)
            compare(loader.frameRate, 60)
            fuzzyCompare(loader.timeOffsetMs, 1000 / 60, 1e-9)
            fuzzyCompare(loader.timeline.currentFrame, 1000 / 60, 1e-3)
            verify(loader.timelineAnimation.paused)
            mcSyncMediaPlayer.mediaPlayingTicked(500)
            fuzzyCompare(loader.timeline.currentFrame, 500 + 1000 / 60, 1e-3)
            mcSyncMediaPlayer.mediaPlayingTicked(1200)
            fuzzyCompare(loader.timeline.currentFrame, 1200 + 1000 / 60, 1e-3)
            verify(loader.timelineAnimation.paused)
        }

        // Closing the take (another project opened, the take deleted) removes its figures.
        function test_closedTakeLeavesNoFigure() {
            scene.loadTrackAnimations([qmlTestGlbPaths[0]])
            tryVerify(() => scene.animationLoaders.length === 1, 60000)
            mcProjectManager.takeClosed("take_1")
            compare(scene.animationLoaders.length, 0)
            tryVerify(() => scene.animationsNode.children.length === 0)
        }

        // Loading again replaces the loaders; an answer to the earlier request that comes after the
        // reset is not shown.
        function test_answersBeforeTheResetAreDropped() {
            verify(qmlTestGlbPaths.length === 2, "the test animations were written")
            scene.loadTrackAnimations([qmlTestGlbPaths[0]])
            scene.loadTrackAnimations([qmlTestGlbPaths[1]])
            tryCompare(answers, "count", 2, 60000)
            compare(scene.animationLoaders.length, 1)
            verify(String(scene.animationLoaders[0].source).endsWith("/Main_vornia.qml"),
                   String(scene.animationLoaders[0].source))
            compare(scene.pendingGlbPaths.length, 0)
        }

        // A file that does not convert gives a loader that loads nothing; the others still show.
        function test_failedConversionKeepsTheOthers() {
            scene.loadTrackAnimations(["/nowhere/actor9_vornia.glb", qmlTestGlbPaths[1]])
            tryCompare(answers, "count", 2, 60000)
            compare(scene.animationLoaders.length, 2)
            let ready = 0
            for (const loader of scene.animationLoaders) {
                if (String(loader.source) === "") {
                    verify(!loader.visible)
                } else {
                    tryVerify(() => loaderReady(loader), 10000)
                    ++ready
                }
            }
            compare(ready, 1)
        }

        // Every addition sets the axes; the last removal hides them.
        function test_calibNodesAndAxes() {
            scene.onCalibAdded(top.calib("cam01", true))
            scene.onCalibAdded(top.calib("cam02", true))
            compare(scene.calibCameraNodes.length, 2)
            verify(scene.axes.visible)
            const node = scene.calibCameraNodes[1].node
            compare(node.cameraID, "cam02")
            compare(node.parent, scene.calibCamerasNode)
            compare(node.position, Qt.vector3d(1, 2, 3))
            scene.onCalibChanged(top.calib("cam02", false))
            compare(scene.calibCameraNodes.length, 2)
            verify(!scene.axes.visible)
            scene.onCalibChanged(top.calib("cam02", true))
            scene.onCalibRemoved("cam01")
            compare(scene.calibCameraNodes.length, 1)
            verify(scene.axes.visible)
            scene.onCalibRemoved("cam02")
            compare(scene.calibCameraNodes.length, 0)
            verify(!scene.axes.visible)
        }

        // One bar per edge (the last point joined to the first) along the edge, one cube per corner.
        function test_captureArea() {
            const area = scene.captureArea
            area.updateShape([{x: 0, y: 0}, {x: 2, y: 0}, {x: 2, y: 1}])
            compare(area.parts.length, 6)
            const bar = area.parts[0] // (0, 0) to (2, 0)
            compare(bar.position, Qt.vector3d(1, 0, 0))
            fuzzyCompare(bar.scale.y, 2 / 2 * 0.02, 1e-6)
            // The bar's y axis turned onto the edge's direction (+x).
            const along = bar.mapDirectionToScene(Qt.vector3d(0, 1, 0))
            const parentAlong = area.mapDirectionFromScene(along).normalized()
            fuzzyCompare(parentAlong.x, 1, 1e-4)
            fuzzyCompare(parentAlong.y, 0, 1e-4)
            const closing = area.parts[4] // (2, 1) back to (0, 0)
            fuzzyCompare(closing.scale.y, Math.sqrt(5) / 2 * 0.02, 1e-6)
            area.updateShape([{x: 0, y: 0}, {x: 1, y: 0}, {x: 1, y: 1}, {x: 0, y: 1}])
            compare(area.parts.length, 8)
            area.reset()
            compare(area.parts.length, 0)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Zoroz 1.0
import "qrc:/qml"
import "qrc:/qml/TrackColors.js" as TrackColors

// The take settings panels, the actor boxes of a camera view and the actor profiles list over the real
// project manager and real takes with real videos: what a change writes into the take (and its file),
// the validation of the time boxes, the mode rules as the panels show them, and the refusals.
Item {
    id: scene

    width: 1000
    height: 800

    // Stands in for the window, which holds the viewport's hint.
    QtObject {
        id: hint
        property string gViewportBackgroudTooltipText: ""
    }

    WarningDialog {
        id: warning
    }

    TakeSettings {
        id: panel
        x: 0
        y: 0
        width: 420
        height: 800
        hintHolder: hint
    }

    ActorProfilesView {
        id: profilesView
        x: 430
        y: 0
        width: 300
        height: 300
        warningDialog: warning
    }

    // As narrow as the settings column of the smallest window.
    McTimeBoxPair {
        id: narrowPair
        x: 740
        y: 0
        width: 220
        height: 140
        checked: true
        firstTitleText: "First clap start time"
        secondTitleText: "Last clap end time"
    }

    McOpsTrackBBoxDraw {
        id: draw
        x: 430
        y: 320
        width: 400
        height: 200
        cameraId: "cam01"
    }

    TestCase {
        id: tc
        name: "TakeSettings"
        when: windowShown

        property int takeCount: 0

        function init() {
            failOnWarning(/.*/)
            mcProjectManager.setDrawBBoxTrackCfgId(-1)
        }

        function cleanup() {
            warning.close()
        }

        // A new take of the type, loaded; with `seconds` > 0 it gets one camera video of that length.
        function newTake(type, seconds) {
            const name = "take" + (++takeCount)
            const take = mcProjectManager.createTake({
                                                         "takeName": name,
                                                         "takeType": type
                                                     })
            verify(take, "take created")
            mcProjectManager.loadTake(take.takeId)
            if (seconds > 0) {
                const path = testFiles.video(name + "_cam01.mp4", seconds)
                verify(path !== "", "video written")
                mcProjectManager.importTakeVideos([path])
                tryVerify(() => take.numVideos === 1, 20000, "video imported")
            }
            return take
        }

        // The take's file as stored.
        function storedSettings(take, key) {
            const text = testFiles.takeFile(take)
            verify(text !== "", "take file read")
            return JSON.parse(text)[key]
        }

        // A whole new time in one box, as one edit.
        function typeInto(box, minutes, seconds) {
            box.minutesBox.value = minutes
            box.secondsBox.value = seconds
            box.secondsBox.valueModified()
        }

        function actionPanel() {
            tryVerify(() => panel.loader.item && panel.loader.item.objectName === "takeSettingsAction")
            return panel.loader.item
        }

        function extrinsicPanel() {
            tryVerify(() => panel.loader.item && panel.loader.item.objectName === "takeSettingsExtrinsic")
            return panel.loader.item
        }

        function test_panelFollowsTakeTypeAndLoad() {
            mcProjectManager.closeTake()
            verify(!panel.loader.active, "no panel without a take")
            const take = newTake("Extrinsic", 0)
            extrinsicPanel()
            mcProjectManager.changeTakeType("Action")
            actionPanel()
            mcProjectManager.closeTake()
            verify(!panel.loader.active)
        }

        // Without videos the time boxes are off; a video turns them on, puts the crop end at its
        // duration and sets the limit.
        function test_timeBoxesFollowVideos() {
            const take = newTake("Extrinsic", 0)
            const p = extrinsicPanel()
            verify(!p.syncTimeBox.enabled, "disabled without videos")
            const path = testFiles.video("late_cam01.mp4", 12)
            mcProjectManager.importTakeVideos([path])
            tryVerify(() => take.numVideos === 1, 20000)
            tryVerify(() => p.syncTimeBox.enabled, 5000, "enabled with a video")
            compare(p.syncTimeBox.sequencePair.secondBox.getTotalSeconds(), 12)
            compare(p.syncTimeBox.sequencePair.upperLimitTimeSeconds, 12)
            compare(p.syncTimeBox.clapPair.upperLimitTimeSeconds, 12)
        }

        // The rules of the boxes, and what reaches the settings and the take's file.
        function test_timeBoxValidationIsStored_data() {
            return [{
                        "tag": "calibration take",
                        "type": "Extrinsic",
                        "key": "settingsExtrinsic"
                    }, {
                        "tag": "action take",
                        "type": "Action",
                        "key": "settingsAction"
                    }]
        }
        function test_timeBoxValidationIsStored(data) {
            const take = newTake(data.type, 30)
            const p = data.type === "Action" ? actionPanel() : extrinsicPanel()
            const settings = take[data.key]
            const clap = p.syncTimeBox.clapPair
            const seq = p.syncTimeBox.sequencePair
            // The panel hears of the video after the take has it.
            tryVerify(() => clap.firstBox.minutesBox.enabled, 5000, "clap boxes on while syncing on claps")
            compare(seq.upperLimitTimeSeconds, 30)

            // Clap window: end 20, then a start of 25 is put back, a start of 10 is taken.
            typeInto(clap.secondBox, 0, 20)
            compare(settings.lastClapEndTimeSeconds, 20)
            typeInto(clap.firstBox, 0, 25)
            compare(clap.firstBox.getTotalSeconds(), 0)
            compare(settings.firstClapStartTimeSeconds, 0)
            typeInto(clap.firstBox, 0, 10)
            compare(settings.firstClapStartTimeSeconds, 10)
            // An end not above the start becomes start + 1.
            typeInto(clap.secondBox, 0, 5)
            compare(clap.secondBox.getTotalSeconds(), 11)
            compare(settings.lastClapEndTimeSeconds, 11)
            // The limit is the video's 30 s: an end of 1:10 becomes 30 s, a start past it is refused.
            typeInto(seq.secondBox, 1, 10)
            compare(seq.secondBox.getTotalSeconds(), 30)
            compare(settings.actionEndTimeSeconds, 30)
            typeInto(seq.firstBox, 0, 45)
            compare(seq.firstBox.getTotalSeconds(), 0)
            typeInto(seq.firstBox, 0, 4)
            compare(settings.actionStartTimeSeconds, 4)
            compare(settings.actionDurationText, "00:26")

            // The clap toggle switches the clap boxes off and is stored.
            clap.toggle.toggle()
            clap.toggle.toggled()
            verify(!settings.isSyncVideoWithClaps)
            verify(!clap.firstBox.minutesBox.enabled)

            const stored = storedSettings(take, data.key)
            compare(stored.firstClapStartTimeSeconds, 10)
            compare(stored.lastClapEndTimeSeconds, 11)
            compare(stored.actionStartTimeSeconds, 4)
            compare(stored.actionEndTimeSeconds, 30)
            compare(stored.isSyncVideoWithClaps, false)
        }

        // Too narrow for both boxes side by side: the end box goes under the start box, inside the pair.
        function test_narrowPairStacks() {
            verify(narrowPair.stacked)
            const first = narrowPair.firstBox, second = narrowPair.secondBox
            verify(second.y >= first.y + first.height, "end box under the start box")
            for (const b of [first, second]) {
                const right = b.mapToItem(narrowPair, b.width, 0).x
                verify(right <= narrowPair.width + 0.5, "box inside the pair: " + right)
            }
            narrowPair.width = 600
            verify(!narrowPair.stacked)
            tryVerify(() => Math.abs(second.y - first.y) < 0.5, 2000, "side by side when wide")
            narrowPair.width = 220
        }

        function test_subjectHeight() {
            const take = newTake("Extrinsic", 0)
            const p = extrinsicPanel()
            compare(p.heightBox.value, 170, "the stored 1.7 m")
            compare(p.heightBox.displayText, "1.70")
            verify(!p.calibTypeBox.enabled)
            compare(p.calibTypeBox.displayText, "Human")
            // Typed as metres.
            p.heightBox.contentItem.forceActiveFocus()
            p.heightBox.contentItem.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const c of "1.82")
                keyClick(c)
            keyClick(Qt.Key_Return)
            compare(p.heightBox.value, 182)
            compare(take.settingsExtrinsic.humanSubjectHeight, 1.82)
            // Stepped by a centimetre, within 1.20 to 2.50 m.
            p.heightBox.value = 250
            p.heightBox.increase()
            p.heightBox.valueModified()
            compare(take.settingsExtrinsic.humanSubjectHeight, 2.5)
            compare(storedSettings(take, "settingsExtrinsic").humanSubjectHeight, 2.5)
            // A panel made again shows what is stored.
            mcProjectManager.loadTake(take.takeId)
            compare(extrinsicPanel().heightBox.value, 250)
        }

        function test_zorozOptionsAreStored() {
            const take = newTake("Action", 0)
            const p = actionPanel()
            const s = take.settingsAction
            verify(p.isLocalMode)
            verify(p.profileTabButton.visible, "the profile tab in a local project")
            compare(p.tabBar.currentIndex, 0)
            p.numActorsBox.value = 3
            p.numActorsBox.valueModified()
            compare(s.numActors, 3)
            p.fingerTrackingBox.toggle()
            p.fingerTrackingBox.toggled()
            verify(s.handTracking)
            p.ballTrackingBox.toggle()
            p.ballTrackingBox.toggled()
            verify(s.ballTracking)
            tryVerify(() => !p.isZorozModelLoading && !p.isRigLoading, 10000, "lists loaded")
            verify(p.modelBox.count >= 2)
            compare(String(p.modelBox.model[p.modelBox.currentIndex].modelType).toUpperCase(), "M1")
            const m2 = p.modelBox.model.findIndex(m => String(m.modelType).toUpperCase() === "M2")
            verify(m2 >= 0)
            p.modelBox.currentIndex = m2
            p.modelBox.activated(m2)
            compare(String(s.zorozModel).toUpperCase(), "M2")
            verify(p.rigBox.currentIndex >= 0, "the take's rig shown")
            const stored = storedSettings(take, "settingsAction")
            compare(stored.numActors, 3)
            compare(stored.handTracking, true)
            compare(stored.ballTracking, true)
            compare(stored.zorozModel.toUpperCase(), "M2")
        }

        // A cloud project has neither profile creation nor track configurations; its Zoroz tab is the
        // whole bar.
        function test_cloudProjectHidesProfiles() {
            newTake("Action", 0)
            const p = actionPanel()
            verify(p.profileTabButton.visible && p.trackConfigs.visible)
            p.isLocalMode = false
            verify(!p.profileTabButton.visible, "no profile creation tab")
            verify(!p.trackConfigs.visible, "no track configurations")
            compare(p.zorozTabButton.width, p.tabBar.width)
            p.readProjectMode()
            verify(p.isLocalMode)
        }

        // "Create New" makes a profile named after the take and links it: the Zoroz tab goes off and
        // shows one actor without tracking; the empty entry removes the link.
        function test_linkNewProfile() {
            const take = newTake("Action", 0)
            let p = actionPanel()
            const s = take.settingsAction
            s.numActors = 4
            s.handTracking = true
            const chooser = p.linkActorProfile.profileChooser
            compare(chooser.displayText, "Select Actor")
            const createIndex = chooser.count - 1
            compare(chooser.textAt(createIndex), "Create New")
            chooser.currentIndex = createIndex
            chooser.activated(createIndex)
            const profileId = String(s.linkedActorProfileId)
            verify(profileId !== "")
            compare(String(mcProjectManager.project.getActorProfile(profileId).actorName).indexOf(take.takeName), 0)
            compare(String(s.actionTakeMode), "ActorProfile")
            compare(String(s.zorozModel), "m1")
            verify(!p.zorozTabButton.enabled && !p.zorozTab.enabled, "Zoroz tab off")
            compare(p.numActorsBox.value, 1)
            verify(!p.fingerTrackingBox.checked && !p.ballTrackingBox.checked)
            compare(chooser.currentText, mcProjectManager.project.getActorProfile(profileId).actorName)
            compare(storedSettings(take, "settingsAction").linkedActorProfileId, profileId)

            // Made again for the take, the panel opens on the profile tab.
            mcProjectManager.loadTake(take.takeId)
            p = actionPanel()
            tryCompare(p.tabBar, "currentIndex", 1)
            const again = p.linkActorProfile.profileChooser
            compare(again.currentText, mcProjectManager.project.getActorProfile(profileId).actorName)
            again.currentIndex = 0
            again.activated(0)
            compare(String(s.linkedActorProfileId), "")
            compare(String(s.actionTakeMode), "Zoroz")
            verify(p.zorozTabButton.enabled)
            compare(storedSettings(take, "settingsAction").linkedActorProfileId, "")
        }

        function test_trackConfigsAndBoxes() {
            const project = mcProjectManager.project
            const take = newTake("Action", 0)
            const p = actionPanel()
            const s = take.settingsAction
            const tracks = p.trackConfigs
            const ids = project.getActorProfileIds()
            if (ids.length === 0)
                mcProjectManager.createActorProfile("Anna")
            tryVerify(() => tracks.profiles.length > 0)
            verify(tracks.profileChooser.enabled)
            compare(tracks.profileChooser.displayText, "Select Actor")
            s.numActors = 2
            tracks.profileChooser.currentIndex = 0
            tracks.profileChooser.activated(0)
            compare(s.getNumTracksConfigs(), 1)
            compare(String(s.actionTakeMode), "ZorozUseActorProfile")
            compare(String(s.zorozModel), "m1")
            compare(tracks.profileChooser.currentIndex, -1, "the choice is cleared")
            verify(!p.linkActorProfile.enabled, "profile creation off while tracks use profiles")
            compare(tracks.tracks.count, 1)
            const trackId = tracks.tracks.get(0).trackId
            verify(!tracks.tracks.get(0).isValid)

            // The draw button starts drawing, with the hint; the overlay takes the mouse.
            tracks.toggleDrawing(trackId)
            compare(mcProjectManager.getDrawBBoxTrackCfgId(), trackId)
            compare(hint.gViewportBackgroudTooltipText, "Left click to draw, right click to delete")
            verify(draw.mouseArea.enabled)

            // Left drag from (100, 50) to (300, 150) of the 400x200 view.
            mousePress(draw, 100, 50, Qt.LeftButton)
            mouseMove(draw, 200, 100, -1, Qt.LeftButton)
            mouseMove(draw, 300, 150, -1, Qt.LeftButton)
            mouseRelease(draw, 300, 150, Qt.LeftButton)
            let box = s.getTrackConfigCamBBox(trackId, "cam01")
            fuzzyCompare(box.nx, 0.25, 1e-6)
            fuzzyCompare(box.ny, 0.25, 1e-6)
            fuzzyCompare(box.nw, 0.5, 1e-6)
            fuzzyCompare(box.nh, 0.5, 1e-6)
            verify(tracks.tracks.get(0).isValid, "a drawn box makes the track valid")
            compare(draw.boxes.count, 1)
            const frame = findChild(draw, "trackBox_" + trackId)
            verify(frame && frame.visible)
            compare(frame.trackColor, Qt.color(TrackColors.trackColor(trackId)))
            compare(storedSettings(take, "settingsAction").tracksConfigs[String(trackId)].camBBoxes.cam01.bbox,
                    [0.25, 0.25, 0.5, 0.5])

            // Dragged from right to left, and past the view's right edge before: negative width, red dot.
            mousePress(draw, 300, 150, Qt.LeftButton)
            mouseMove(draw, 500, 150, -1, Qt.LeftButton)
            mouseMove(draw, 100, 180, -1, Qt.LeftButton)
            mouseRelease(draw, 100, 180, Qt.LeftButton)
            box = s.getTrackConfigCamBBox(trackId, "cam01")
            fuzzyCompare(box.nw, -0.5, 1e-6)
            fuzzyCompare(box.nh, 0.15, 1e-6)
            verify(!tracks.tracks.get(0).isValid, "a box with negative width is invalid")
            verify(!s.isTrackConfigValid(trackId))

            // The eye hides the box.
            s.setTrackConfigIsShow(trackId, false)
            verify(!findChild(draw, "trackBox_" + trackId).visible)
            s.setTrackConfigIsShow(trackId, true)

            // Right click deletes the box.
            mouseClick(draw, 200, 100, Qt.RightButton)
            compare(s.getTrackConfigCamBBox(trackId, "cam01"), null)
            compare(draw.boxes.count, 0)

            // Escape ends the drawing and clears the hint.
            keyClick(Qt.Key_Escape)
            compare(mcProjectManager.getDrawBBoxTrackCfgId(), -1)
            compare(hint.gViewportBackgroudTooltipText, "")
            verify(!draw.mouseArea.enabled)

            // Removing the track being drawn ends the drawing.
            tracks.toggleDrawing(trackId)
            tracks.removeTrack(trackId)
            compare(mcProjectManager.getDrawBBoxTrackCfgId(), -1)
            compare(hint.gViewportBackgroudTooltipText, "")
            compare(tracks.tracks.count, 0)
            compare(String(s.actionTakeMode), "Zoroz")
        }

        function test_noProfilesNoChooser() {
            // A project of its own would need a new project; here the list is read from an empty one.
            const take = newTake("Action", 0)
            const tracks = actionPanel().trackConfigs
            tracks.profiles = []
            compare(tracks.profileChooser.displayText, "No Actors Created")
            verify(!tracks.profileChooser.enabled)
            tracks.readProfiles()
        }

        // The panel is off while the take's run is queued, running or aborting.
        function test_disabledWhileRunning_data() {
            return [{
                        "tag": "Queued",
                        "off": true
                    }, {
                        "tag": "Running",
                        "off": true
                    }, {
                        "tag": "Aborting",
                        "off": true
                    }, {
                        "tag": "Failed",
                        "off": false
                    }, {
                        "tag": "Completed",
                        "off": false
                    }]
        }
        function test_disabledWhileRunning(data) {
            const take = newTake("Action", 0)
            actionPanel()
            verify(panel.loader.enabled)
            mcProjectManager.onTakeRunStatusChanged(take.takeId, data.tag, 0, "")
            compare(panel.loader.enabled, !data.off)
            mcProjectManager.onTakeRunStatusChanged(take.takeId, "Aborted", 0, "")
            verify(panel.loader.enabled)
        }

        function test_trackColours_data() {
            return [{
                        "tag": "track 0",
                        "id": 0,
                        "color": "#00FF00"
                    }, {
                        "tag": "track 5",
                        "id": 5,
                        "color": "#FF0000"
                    }, {
                        "tag": "track 14",
                        "id": 14,
                        "color": "#9999FF"
                    }, {
                        "tag": "track 29",
                        "id": 29,
                        "color": "#CCFF66"
                    }, {
                        "tag": "track 30",
                        "id": 30,
                        "color": "black"
                    }, {
                        "tag": "track 99",
                        "id": 99,
                        "color": "black"
                    }, {
                        "tag": "no track",
                        "id": -1,
                        "color": "black"
                    }]
        }
        function test_trackColours(data) {
            compare(TrackColors.trackColor(data.id), data.color)
        }

        function test_thirtyDistinctColours() {
            const seen = {}
            for (let i = 0; i < 30; ++i)
                seen[TrackColors.trackColor(i)] = true
            compare(Object.keys(seen).length, 30)
        }

        // Profiles listed with their state; a name the project refuses is not taken; a profile in a
        // track configuration or linked to a take is kept, and the user is told why.
        function test_actorProfilesList() {
            const project = mcProjectManager.project
            const freeId = mcProjectManager.createActorProfile("Free")
            const usedId = mcProjectManager.createActorProfile("Used")
            const linkedId = mcProjectManager.createActorProfile("Linked")
            const user = newTake("Action", 0)
            user.settingsAction.addTrackConfig(usedId)
            const creator = newTake("Action", 0)
            creator.settingsAction.setLinkedActorProfileId(linkedId)
            const list = profilesView.listView
            tryVerify(() => findChild(list, "actorProfileRow_" + freeId) !== null)
            const row = findChild(list, "actorProfileRow_" + freeId)
            compare(findChild(row, "profileReadyDot").color, Qt.color(McTheme.stateNone))

            const editor = findChild(row, "profileNameEditor")
            verify(!editor.isAcceptable(""), "empty name refused")
            verify(!editor.isAcceptable("Used"), "a name in use refused")
            verify(editor.isAcceptable("Freed"))
            editor.textConfirmed("Freed")
            compare(String(project.getActorProfile(freeId).actorName), "Freed")

            profilesView.deleteProfile(usedId)
            tryVerify(() => warning.opened)
            compare(warning.message, "This actor profile is used by other takes. Cannot delete it.")
            verify(project.getActorProfile(usedId) !== null)
            warning.close()
            tryVerify(() => !warning.visible)

            profilesView.deleteProfile(linkedId)
            tryVerify(() => warning.opened)
            compare(warning.message, "This actor profile is created by a take. Remove it from that take's settings first.")
            verify(project.getActorProfile(linkedId) !== null)
            warning.close()
            tryVerify(() => !warning.visible)

            profilesView.deleteProfile(freeId)
            verify(!warning.visible)
            compare(project.getActorProfile(freeId), null)
            tryVerify(() => findChild(list, "actorProfileRow_" + freeId) === null)
        }
    }
}

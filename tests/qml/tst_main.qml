import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"

// The main window as the start-up loads it, with the context properties the start-up publishes.
TestCase {
    id: testCase
    name: "MainWindow"

    property var win: null

    QtObject {
        id: urlHolder
        property url folder: "file:///home/u/My%20Takes"
    }

    function initTestCase() {
        failOnWarning(/.?/)
        const component = Qt.createComponent("qrc:/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = component.createObject(null)
        verify(win)
    }

    function cleanupTestCase() {
        if (win)
            win.destroy()
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_urlToPath_data() {
        return [
            {tag: "Windows drive", input: "file:///C:/Users/a%20b/cam01.mp4", path: "C:/Users/a b/cam01.mp4"},
            {tag: "Linux path keeps its slash", input: "file:///home/u/My%20Takes", path: "/home/u/My Takes"},
            {tag: "every escape is decoded", input: "file:///tmp/a%23b%3F%25", path: "/tmp/a#b?%"},
            {tag: "non-ASCII", input: "file:///tmp/caf%C3%A9", path: "/tmp/caf\u00e9"},
            {tag: "plain path stays", input: "/home/u/takes", path: "/home/u/takes"},
            {tag: "plain path with % stays", input: "/home/u/100%25 done", path: "/home/u/100%25 done"},
            {tag: "host form stays", input: "file://server/share/x", path: "file://server/share/x"},
            {tag: "stray % in a URL", input: "file:///tmp/100%", path: "/tmp/100%"},
            {tag: "empty", input: "", path: ""},
            {tag: "url value", input: urlHolder.folder, path: "/home/u/My Takes"},
        ]
    }

    function test_urlToPath(data) {
        compare(win.urlToPath(data.input), data.path)
    }

    function test_hiddenUntilSplashEndsThenShown() {
        compare(win.minimumWidth, 1280)
        compare(win.minimumHeight, 720)
        verify(win.splash)
        tryVerify(() => win.visible, 10000)
        verify(win.visibility === Window.Maximized || win.visibility === Window.FullScreen
               || win.width >= win.minimumWidth)
        tryVerify(() => win.startSequenceDone, 5000)
    }

    function test_title() {
        const base = "Vorn Pro " + mcAppManager.getVersion()
        compare(mcAppManager.getVersion(), mcAppManager.getAppVersion())
        compare(win.title, base)
        win.gProject = {projectName: "Dance_01"}
        compare(win.title, base + " - Dance_01")
        win.gProject = null
        compare(win.title, base)
    }

    function test_globals() {
        compare(win.gFontPointSize, 14) // VORN_FONT_SIZE_NORMAL of this run
        compare(win.font.pointSize, 14)
        compare(win.gFontPointSizeTiny, Number(FontConfig.FONT_SIZE_TINY))
        compare(win.gFontPointSizeLarge, Number(FontConfig.FONT_SIZE_LARGE))
        compare(win.gViewportBackgroudTooltipText, "")
        compare(win.hasPendingCloseEvent, false)
        compare(win.isDiagnosisJobRunning, false)
        compare(findChild(win, "closingText").font.pointSize, 14)
        compare(McConstants.takeExtrinsicTypeColor, Qt.color("goldenrod"))
        compare(McConstants.takeActionTypeColor, Qt.color("dodgerblue"))
        compare(McConstants.dialogRadius, 10)
    }

    function test_progressDialogPlacement() {
        tryVerify(() => win.visible, 10000)
        const d = findChild(win, "gProgressDialog")
        d.start("Importing")
        tryVerify(() => d.opened)
        compare(d.width, win.width * 0.3)
        compare(d.height, 70)
        compare(d.y, win.height / 2)
        compare(d.x, (win.width - d.width) / 2)
        d.stop()
        tryVerify(() => !d.visible)
    }

    function test_diagnosisMessage_data() {
        return [
            {tag: "success", success: true, path: "/home/u/diag <1>.zip", error: "",
                has: ["Diagnosis Data Collection", "<b>Diagnosis Data Path:</b>", "/home/u/diag &lt;1&gt;.zip",
                      "Please send the diagnosis data file to the email: ", "mailto:", "#ffcc00", "#00bfff"],
                hasNot: ["Failed to generate"]},
            {tag: "failure", success: false, path: "", error: "disk <full> & more",
                has: ["<b>Failed to generate diagnosis data:</b>", "disk &lt;full&gt; &amp; more",
                      "We are sorry for the inconvenience. Please send a support request to the email: "],
                hasNot: ["Diagnosis Data Path:", "<full>"]},
        ]
    }

    function test_diagnosisMessage(data) {
        const d = findChild(win, "globalInforDialog")
        win.showDiagnosisGenResultMsg(data.success, data.path, data.error)
        tryVerify(() => d.opened)
        compare(d.title, "")
        for (const t of data.has)
            verify(d.message.indexOf(t) >= 0, t)
        for (const t of data.hasNot)
            verify(d.message.indexOf(t) < 0, t)
        d.close()
        tryVerify(() => !d.visible)
    }

    SignalSpy {
        id: answerSpy
        signalName: "clicked"
    }

    function test_yesNoDialog_data() {
        return [
            {tag: "Ok", button: "yesButton", answer: true},
            {tag: "Cancel", button: "noButton", answer: false},
        ]
    }

    function test_yesNoDialog(data) {
        const d = findChild(win, "globalYesNoDialog")
        answerSpy.target = d
        answerSpy.clear()
        d.askQuestion("Proceed?")
        tryVerify(() => d.opened)
        compare(d.title, "Confirmation")
        findChild(d, data.button).clicked()
        compare(answerSpy.count, 1)
        compare(answerSpy.signalArguments[0][0], data.answer)
        tryVerify(() => !d.visible)
    }

    function test_warningDialog() {
        const d = findChild(win, "globalWarningDialog")
        d.openWithMessage("Please select a camera model")
        tryVerify(() => d.opened)
        const msg = findChild(d, "dialogMessage")
        compare(msg.text, "Please select a camera model")
        verify(msg.width <= win.width / 2)
        // A long message wraps at half the window width.
        d.message = "word ".repeat(400)
        tryVerify(() => msg.width === win.width / 2)
        d.close()
        tryVerify(() => !d.visible)
    }

    function test_closingDialogCannotBeDismissed() {
        const d = findChild(win, "closingDialog")
        compare(d.closePolicy, Popup.NoAutoClose)
        compare(d.title, "Vornia")
        verify(d.modal)
    }

    function test_aboutDialog() {
        tryVerify(() => win.visible, 10000)
        const d = win.openAboutDialog()
        tryVerify(() => d.opened)
        compare(d.title, "About")
        const text = findChild(d, "aboutText").text
        verify(text.indexOf("Vorn Pro Version: <span style=\"color:#ffcc00\">Production "
                            + mcAppManager.getVersion()) >= 0, text)
        verify(text.indexOf("Zoroz Engine Version: <span style=\"color:#ffcc00\">") >= 0, text)
        compare(findChild(d, "checkNewVersionButton").text, " Check new version ")
        compare(findChild(win, "aboutDialog"), d)
        d.close()
        // Made for one showing: it goes away once closed.
        tryVerify(() => findChild(win, "aboutDialog") === null)
    }
}

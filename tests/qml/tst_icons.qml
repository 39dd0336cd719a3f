import QtQuick
import QtTest

// Every image the window's views name loads from the resources.
TestCase {
    name: "Icons"

    Component {
        id: imageComponent
        Image {
            asynchronous: false
        }
    }

    function loads(path) {
        const img = createTemporaryObject(imageComponent, this, {source: path})
        verify(img, path)
        compare(img.status, Image.Ready, path)
        verify(img.implicitWidth > 0 && img.implicitHeight > 0, path)
    }

    function test_namedImages_data() {
        const names = [
            // menu, status bar and tool bar
            "folder.svg", "icon_cam_device.svg", "icon_login.svg", "icon_logout.svg", "icon_manual.svg",
            "icon_diagnosis_1.svg", "icon_about.svg", "icon_desktop.svg", "icon_cloud.svg",
            "import_takes_folder.svg", "new_take.svg", "run_all_takes.svg", "icon_result_folder.svg",
            // account strip, 3D view and camera views
            "icon_account.svg", "mode_cam.svg", "mode_3D.svg", "avatar.svg",
            // take rows and player
            "icon_take_action.svg", "icon_take_calib.svg", "icon_valid.svg", "icon_error.svg", "icon_check.svg",
            "icon_play.svg", "icon_pause.svg", "icon_clap.svg",
            // window icon, splash and the test-service badge
            "vornia.jpeg", "vorn_splash.jpeg", "vornia_green_env.jpg",
        ]
        return names.map(n => ({tag: n, path: "qrc:/icons/" + n}))
    }

    function test_namedImages(data) {
        loads(data.path)
    }

    // Whatever a QML file of the module names must exist too (a typo shows up here).
    function test_imagesNamedByQml_data() {
        verify(qmlIconPaths.length > 0)
        return qmlIconPaths.map(p => ({tag: p, path: p}))
    }

    function test_imagesNamedByQml(data) {
        loads(data.path)
    }

    function test_missingImageIsReported() {
        ignoreWarning(/Cannot open: qrc:\/icons\/no_such_icon.svg/)
        const img = createTemporaryObject(imageComponent, this, {source: "qrc:/icons/no_such_icon.svg"})
        compare(img.status, Image.Error)
    }
}

import QtQuick
import QtTest
import Zoroz 1.0
import "qrc:/qml/Strings.js" as Strings

// The run statuses as QML sees them, and the shared text helpers.
TestCase {
    name: "RunStatusAndText"

    function test_fromText_data() {
        return [
            {tag: "never run", text: "", value: McRunStatus.None},
            {tag: "Queued", text: "Queued", value: McRunStatus.Queued},
            {tag: "Running", text: "Running", value: McRunStatus.Running},
            {tag: "Completed", text: "Completed", value: McRunStatus.Completed},
            {tag: "Aborted", text: "Aborted", value: McRunStatus.Aborted},
            {tag: "Aborting", text: "Aborting", value: McRunStatus.Aborting},
            {tag: "Failed", text: "Failed", value: McRunStatus.Failed},
            {tag: "case matters", text: "running", value: McRunStatus.None},
            {tag: "no status", text: "Uploading", value: McRunStatus.None}
        ]
    }

    function test_fromText(data) {
        compare(McRunStatus.fromText(data.text), data.value)
        if (data.value !== McRunStatus.None)
            compare(McRunStatus.toText(data.value), data.text)
    }

    function test_toTextOutOfRange() {
        compare(McRunStatus.toText(McRunStatus.None), "")
        compare(McRunStatus.toText(-1), "")
        compare(McRunStatus.toText(99), "")
    }

    function test_escapeHtml_data() {
        return [
            {tag: "plain", input: "walk_01", output: "walk_01"},
            {tag: "markup", input: "<h1>big</h1>", output: "&lt;h1&gt;big&lt;/h1&gt;"},
            {tag: "ampersand first", input: "a&lt;b", output: "a&amp;lt;b"},
            {tag: "quotes kept", input: "\"x\" 'y'", output: "\"x\" 'y'"},
            {tag: "number", input: 42, output: "42"}
        ]
    }

    function test_escapeHtml(data) {
        compare(Strings.escapeHtml(data.input), data.output)
    }
}

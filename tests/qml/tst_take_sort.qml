import QtQuick
import QtTest
import "qrc:/qml/TakeSort.js" as TakeSort

// The takes list's order: calibration takes first, then by lower-cased name or by created date, and
// the binary-search placement that keeps equal rows in the order they came.
TestCase {
    name: "TakeSort"

    function row(type, name, created) {
        return {"takeType": type, "takeName": name, "createdDate": created}
    }

    function test_lessThan_data() {
        return [
            {tag: "calibration before action", a: row("Extrinsic", "z", "9"), b: row("Action", "a", "1"), order: 0, less: true},
            {tag: "action after calibration", a: row("Action", "a", "1"), b: row("Extrinsic", "z", "9"), order: 0, less: false},
            {tag: "calibration first by date too", a: row("Extrinsic", "z", "9"), b: row("Action", "a", "1"), order: 1, less: true},
            {tag: "name ignores case", a: row("Action", "alpha", "2"), b: row("Action", "Bravo", "1"), order: 0, less: true},
            {tag: "equal names", a: row("Action", "Walk", "1"), b: row("Action", "walk", "2"), order: 0, less: false},
            {tag: "by date", a: row("Action", "zulu", "2026-01-01"), b: row("Action", "alpha", "2026-02-01"), order: 1, less: true},
            {tag: "by date, later", a: row("Action", "alpha", "2026-02-01"), b: row("Action", "zulu", "2026-01-01"), order: 1, less: false},
            {tag: "unknown type is not calibration", a: row("", "a", ""), b: row("Extrinsic", "b", ""), order: 0, less: false}
        ]
    }

    function test_lessThan(data) {
        compare(TakeSort.lessThan(data.a, data.b, data.order), data.less)
    }

    // Each insertion goes where the binary search says; the result is the sorted order, equal rows in
    // arrival order.
    function test_insertPosition_data() {
        return [
            {tag: "by name", order: 0, rows: [row("Action", "walk", "3"), row("Extrinsic", "calib", "5"), row("Action", "Run", "1"), row("Action", "jump", "2"), row("Extrinsic", "a_calib", "4")],
             names: ["a_calib", "calib", "jump", "Run", "walk"]},
            {tag: "by date", order: 1, rows: [row("Action", "walk", "3"), row("Extrinsic", "calib", "5"), row("Action", "Run", "1"), row("Action", "jump", "2"), row("Extrinsic", "a_calib", "4")],
             names: ["a_calib", "calib", "Run", "jump", "walk"]},
            {tag: "equal keep arrival", order: 0, rows: [row("Action", "same", "1"), row("Action", "SAME", "2"), row("Action", "Same", "3")],
             names: ["same", "SAME", "Same"]},
            {tag: "empty list", order: 0, rows: [row("Action", "only", "1")], names: ["only"]}
        ]
    }

    function test_insertPosition(data) {
        const sorted = []
        for (const r of data.rows) {
            const pos = TakeSort.insertPosition(r, sorted.length, i => sorted[i], data.order)
            sorted.splice(pos, 0, r)
        }
        compare(sorted.map(r => r.takeName), data.names)
    }

    function test_rowValues() {
        compare(TakeSort.rowValues({"takeType": "Action", "takeName": "walk"}),
                {"takeType": "Action", "takeName": "walk", "createdDate": ""})
        compare(TakeSort.rowValues({"takeType": null, "takeName": 12, "createdDate": undefined}),
                {"takeType": "", "takeName": "12", "createdDate": ""})
    }
}

.pragma library

// The order of the takes list: calibration ("Extrinsic") takes before all others; within each part
// ascending by the lower-cased name (order 0) or by the created-date text (order 1).

const ByName = 0
const ByCreated = 1

// The values the order looks at, from a row's model (missing roles count as "").
function rowValues(model) {
    function text(v) {
        return String(v === undefined || v === null ? "" : v)
    }
    return {
        "takeType": text(model.takeType),
        "takeName": text(model.takeName),
        "createdDate": text(model.createdDate)
    }
}

function lessThan(a, b, order) {
    const aCalib = a.takeType === "Extrinsic"
    const bCalib = b.takeType === "Extrinsic"
    if (aCalib !== bCalib)
        return aCalib
    if (order === ByCreated)
        return a.createdDate < b.createdDate
    return a.takeName.toLowerCase() < b.takeName.toLowerCase()
}

// The first of `count` sorted positions whose row (valuesAt(i)) is greater than the values, found by
// binary search: equal rows keep the order they came in.
function insertPosition(values, count, valuesAt, order) {
    let lo = 0
    let hi = count
    while (lo < hi) {
        const mid = (lo + hi) >> 1
        if (lessThan(values, valuesAt(mid), order))
            hi = mid
        else
            lo = mid + 1
    }
    return lo
}

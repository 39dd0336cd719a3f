// Texts of the play controller bar: times as mm:ss.hh (all truncated) and frame numbers.
.pragma library

function pad(n, digits) {
    let s = String(n)
    while (s.length < digits)
        s = "0" + s
    return s
}

function timeText(ms) {
    const t = Math.max(0, Math.floor(ms))
    return pad(Math.floor(t / 60000), 2) + ":" + pad(Math.floor(t / 1000) % 60, 2) + "."
            + pad(Math.floor(t / 10) % 100, 2)
}

// The frame shown at `ms` with `frameStep` ms per frame, rounded to the nearest frame.
function frameNumber(ms, frameStep) {
    return Math.round(ms / Math.max(frameStep, 1e-9))
}

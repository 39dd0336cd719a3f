.pragma library

// The colour of each track's boxes and labels, by track id; ids past the table are drawn in black.
const colors = ["#00FF00", "#0000FF", "#FFFF00", "#FF00FF", "#00FFFF", "#FF0000", "#800000", "#008000",
                "#000080", "#808000", "#800080", "#008080", "#C0C0C0", "#808080", "#9999FF", "#993366",
                "#FFFFCC", "#CCFFFF", "#660066", "#FF8080", "#0066CC", "#FF6666", "#66FF66", "#6666FF",
                "#FFCC66", "#66FFCC", "#CC66FF", "#FF66CC", "#66CCFF", "#CCFF66"]

function trackColor(trackId) {
    const id = Number(trackId)
    return Number.isInteger(id) && id >= 0 && id < colors.length ? colors[id] : "black"
}

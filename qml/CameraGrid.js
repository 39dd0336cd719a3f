// The cell of the camera previews grid for n views in a grid of width w and height h: one view fills
// it; two split it along its longer side; three to six go in two columns; then three columns of three,
// four or five rows. Each value is rounded and less a 5-pixel margin.
.pragma library

function cellSize(n, w, h) {
    let cw
    let ch
    if (n === 1) {
        cw = w
        ch = h
    } else if (n === 2) {
        cw = w < h ? w : w / 2
        ch = w < h ? h / 2 : h
    } else if (n >= 3 && n <= 6) {
        // Math.round takes halves up: 3 views make 2 rows, 5 make 3.
        cw = w / 2
        ch = h / Math.round(n / 2)
    } else if (n <= 9) {
        cw = w / 3
        ch = h / 3
    } else if (n <= 12) {
        cw = w / 3
        ch = h / 4
    } else {
        cw = w / 3
        ch = h / 5
    }
    return { width: Math.round(cw) - 5, height: Math.round(ch) - 5 }
}

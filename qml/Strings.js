.pragma library

// Text helpers shared by every view.

// The text with "&", "<" and ">" escaped, for rich texts that show names, paths and messages.
function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
}

// A file URL as a local path ("file:///C:/x" -> "C:/x", "file:///home/x" -> "/home/x"); any other text is
// returned as it is, so that a plain path holding "%" is never changed.
function urlToPath(urlString) {
    const text = String(urlString === undefined || urlString === null ? "" : urlString)
    if (!text.startsWith("file:///"))
        return text
    const path = text.charAt(9) === ":" ? text.substring(8) : text.substring(7)
    try {
        return decodeURIComponent(path)
    } catch (e) {
        // A stray "%" that starts no escape: the text was never encoded.
        return path
    }
}

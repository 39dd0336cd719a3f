.pragma library

// Opens a project through `open` (a call of the app manager that answers whether the project opened)
// and, when it did not, says why in `warningDialog`: the reason the app manager gave with its
// projectOpenFailed signal, else `fallback`. `beforeWarning`, when given, runs first (a dialog that
// opens again under the warning). Every way of opening a project goes through here, so that none fails
// in silence.
function openOrWarn(appManager, warningDialog, open, fallback, beforeWarning) {
    let reason = ""
    const noteReason = message => {
        if (reason === "")
            reason = String(message)
    }
    appManager.projectOpenFailed.connect(noteReason)
    let opened = false
    try {
        opened = open()
    } finally {
        appManager.projectOpenFailed.disconnect(noteReason)
    }
    if (!opened) {
        if (beforeWarning)
            beforeWarning()
        warningDialog.openWithMessage(reason !== "" ? reason : fallback)
    }
    return opened
}

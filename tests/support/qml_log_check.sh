# Sourced by the scripts that start the real application: the checks of what a run leaves behind, its
# log and the window driver's report.
#
# The script errors of QML that must never be in its log, at whatever level they were written. A
# misspelt name in a binding or a handler shows up as one of these and would otherwise do nothing.
QML_SCRIPT_ERRORS="ReferenceError|is not defined|TypeError|Cannot read property|is not a function|Unable to assign|Cannot assign"

# Prints the lines of the given logs that hold a QML script error.
qml_script_errors() {
    grep -h -E "$QML_SCRIPT_ERRORS" "$@" || true
}

# report_passed <report>: true when the driver's report is plain text (no NUL byte: nothing else opened
# and truncated it while the driver wrote), holds DONE and no FAIL line. Says why when it holds NULs.
report_passed() {
    local report="$1"
    [ -f "$report" ] || return 1
    if [ "$(tr -cd '\000' <"$report" | wc -c)" -ne 0 ]; then
        echo "the report holds NUL bytes: it was truncated while the driver wrote it"
        return 1
    fi
    grep -q '^DONE$' "$report" && ! grep -q '^FAIL' "$report"
}

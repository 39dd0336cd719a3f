# Sourced by the scripts that start the real application: the script errors of QML that must never be in
# its log, at whatever level they were written. A misspelt name in a binding or a handler shows up as
# one of these and would otherwise do nothing.
QML_SCRIPT_ERRORS="ReferenceError|is not defined|TypeError|Cannot read property|is not a function|Unable to assign|Cannot assign"

# Prints the lines of the given logs that hold a QML script error.
qml_script_errors() {
    grep -h -E "$QML_SCRIPT_ERRORS" "$@" || true
}

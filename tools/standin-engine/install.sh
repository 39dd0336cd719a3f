#!/usr/bin/env bash
# Installs the stand-ins of the processing engine, its worker, generator and editor into an install
# root laid out like the real engine's:
#   <root>/python/bin/python3                         the engine's Python (a link to Debian's python3)
#   <root>/python/lib/python3.10/site-packages/       zoroz_base, zoroz_settings
#   <root>/bin/mocap-nogui, zoroz-trt-generator, vorn-editor
# Usage: install.sh <root>    (`make standin-engine` passes ${VORN_INSTALL_ROOT:-/usr/local/vornia})
# A root that holds anything but an earlier stand-in install is left alone.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 <install root>" >&2
    exit 2
fi
root="${1%/}"
[ -n "$root" ] || { echo "install.sh: refusing to install into /" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${VORN_STANDIN_PYTHON:-/usr/bin/python3}"
marker="$root/.vornia-standin"

if [ -e "$root" ] && [ ! -d "$root" ]; then
    echo "install.sh: $root exists and is not a folder" >&2
    exit 1
fi
if [ -d "$root" ] && [ -n "$(ls -A "$root")" ] && [ ! -f "$marker" ]; then
    echo "install.sh: $root holds something other than the stand-in engine; not touching it" >&2
    exit 1
fi
if ! "$python" -c "import numpy, yaml" 2>/dev/null; then
    echo "install.sh: $python lacks NumPy or PyYAML (Debian: python3-numpy python3-yaml)" >&2
    exit 1
fi

site="$root/python/lib/python3.10/site-packages"
mkdir -p "$root/bin" "$root/python/bin" "$site" "$root/models"
touch "$marker"
for pkg in zoroz_base zoroz_settings; do
    rm -rf "${site:?}/$pkg"
    cp -r "$here/python/$pkg" "$site/$pkg"
    find "$site/$pkg" -name __pycache__ -type d -prune -exec rm -rf {} +
done
for prog in mocap-nogui zoroz-trt-generator vorn-editor; do
    install -m 0755 "$here/bin/$prog" "$root/bin/$prog"
done
ln -sfn "$python" "$root/python/bin/python3"
printf '[engine]\nname = stand-in\nversion = 0.0.0\n' > "$root/engine_info.ini"
echo "stand-in engine installed into $root"

#!/usr/bin/env bash
# Installs the open processing engine into an install root laid out like every engine of this contract:
#   <root>/python/bin/python3                         the engine's Python (a link to Debian's python3)
#   <root>/python/lib/python3.10/site-packages/       zoroz_base, zoroz_settings
#   <root>/pose/                                      the 2D keypoint program and its pinned npm packages
#   <root>/bin/vorn-open-geometry                     the geometry program (when built)
# Usage: install.sh <root> [<geometry program>]
# A root that holds anything but an earlier open-engine install (marker file .vornia-open-engine) is
# left alone, so no other engine is ever overwritten.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
    echo "usage: $0 <install root> [<geometry program>]" >&2
    exit 2
fi
root="${1%/}"
[ -n "$root" ] || { echo "install.sh: refusing to install into /" >&2; exit 2; }
geometry="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
python="${VORN_OPEN_ENGINE_PYTHON:-/usr/bin/python3}"
marker="$root/.vornia-open-engine"

if [ -e "$root" ] && [ ! -d "$root" ]; then
    echo "install.sh: $root exists and is not a folder" >&2
    exit 1
fi
if [ -d "$root" ] && [ -n "$(ls -A "$root")" ] && [ ! -f "$marker" ]; then
    echo "install.sh: $root holds something other than the open engine; not touching it" >&2
    exit 1
fi
if ! "$python" -c "import numpy, yaml" 2>/dev/null; then
    echo "install.sh: $python lacks NumPy or PyYAML (Debian: python3-numpy python3-yaml)" >&2
    exit 1
fi
for tool in node npm ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "install.sh: $tool is missing (Debian: nodejs npm ffmpeg)" >&2; exit 1; }
done
if [ -n "$geometry" ] && [ ! -x "$geometry" ]; then
    echo "install.sh: the geometry program $geometry is not an executable file" >&2
    exit 1
fi

# The npm packages are fetched into a staging folder first, so that a failed download leaves an
# earlier install whole.
stage="$(mktemp -d "${TMPDIR:-/tmp}/vorn-open-pose.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cp "$here/pose/package.json" "$here/pose/package-lock.json" "$here/pose/keypoints.js" "$stage/"
(cd "$stage" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)

site="$root/python/lib/python3.10/site-packages"
mkdir -p "$root/bin" "$root/python/bin" "$site"
touch "$marker"
rm -rf "${site:?}/zoroz_base" "${site:?}/zoroz_settings"
cp -r "$here/python/zoroz_base" "$site/zoroz_base"
# What every engine does alike (file writes, data pickles, the settings file) has one source, kept
# with the stand-in engine's package; both installs copy it into their zoroz_base.
cp -r "$repo/tools/standin-engine/python/zoroz_base/common" "$site/zoroz_base/common"
# The settings catalogue is the one the application's engine settings files are written against.
cp -r "$repo/tools/standin-engine/python/zoroz_settings" "$site/zoroz_settings"
find "$site" -name __pycache__ -type d -prune -exec rm -rf {} +
rm -rf "$root/pose.old"
[ -d "$root/pose" ] && mv "$root/pose" "$root/pose.old"
mv "$stage" "$root/pose"
chmod 0755 "$root/pose"
rm -rf "$root/pose.old"
trap - EXIT
# The application runs the inference-engine generator before local processing; the open engine's
# models ship ready in its npm packages, so its generator only writes the engine files counted.
install -m 0755 "$repo/tools/standin-engine/bin/zoroz-trt-generator" "$root/bin/zoroz-trt-generator"
if [ -n "$geometry" ]; then
    install -m 0755 "$geometry" "$root/bin/vorn-open-geometry"
fi
ln -sfn "$python" "$root/python/bin/python3"
printf '[engine]\nname = open engine\nversion = 0.1.0\n' > "$root/engine_info.ini"
echo "open engine installed into $root"

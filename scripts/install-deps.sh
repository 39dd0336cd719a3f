#!/usr/bin/env bash
# The one list of Debian 12 packages that building, running and testing Vornia need.
# Idempotent: installs only what is missing. Runs apt-get directly as root, through sudo otherwise.
# With --fuzz it installs the second list instead: what the fuzz targets need (make fuzz), not make test.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config git clang-format
    # Qt 6 (build and QML runtime modules)
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-quick3d-dev qt6-quick3d-dev-tools qt6-multimedia-dev qt6-shadertools-dev qt6-qpa-plugins
    qt6-image-formats-plugins libqt6svg6 qt6-svg-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-dialogs qml6-module-qtquick-layouts qml6-module-qtquick-window
    qml6-module-qtquick-timeline qml6-module-quick3d qml6-module-quick3d-assetutils
    qml6-module-quick3d-helpers qml6-module-qtmultimedia qml6-module-qt-labs-settings
    qml6-module-qt-labs-folderlistmodel qml6-module-qtcore qml6-module-qtqml
    qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qttest
    qml6-module-qtquick-shapes
    # media playback of the preview player (Qt Multimedia's GStreamer back end: without these elements
    # a MediaPlayer crashes the process)
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    # libraries
    libopencv-dev ffmpeg
    # video metadata and first frames at a chosen decoder thread count (the FFmpeg OpenCV uses)
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
    libhdf5-dev libfyaml-dev libspdlog-dev libfmt-dev nlohmann-json3-dev
    libzip-dev libcpp-httplib-dev libssl-dev libbenchmark-dev
    # the open engine's geometry: bundle adjustment and animation files
    libceres-dev libtinygltf-dev
    # window tests and screenshots
    xvfb xauth x11-apps x11-utils libgl1-mesa-dri mesa-utils imagemagick xdotool
    # Python side: pickle interoperability, the engine launcher and the stand-in engine
    python3 python3-numpy python3-h5py python3-yaml
    # farm: the single-node Slurm of the batch-processing test (munged, slurmctld and slurmd run as
    # the test's children; no service is started)
    slurm-wlm munge
    # the open engine: its 2D keypoint program runs under Node with npm packages pinned by its lock
    # file; real footage of people for its tests (vtest.avi, messi5.jpg). Debian's npm comes in
    # below only when no npm is there (a Node build of another origin ships its own)
    nodejs opencv-doc
)

FUZZ_PACKAGES=(clang libclang-rt-14-dev)
if [ "${1:-}" = "--fuzz" ]; then
    PACKAGES=("${FUZZ_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ "${1:-}" != "--fuzz" ] && ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "install-deps: installing ${#missing[@]} missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Refresh the package lists only when they were never fetched or an install fails on stale lists.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

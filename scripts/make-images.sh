#!/usr/bin/env bash
# Renders the raster images of icons/ from their SVG sources in icons/src. Needs rsvg-convert
# (librsvg2-bin) and ImageMagick; the results are committed, so builds do not need either.
set -euo pipefail
cd "$(dirname "$0")/../icons"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 256 -h 256 src/vornia_logo.svg -o "$tmp/logo256.png"
rsvg-convert -w 320 -h 320 src/vornia_logo.svg -o "$tmp/logo320.png"
convert "$tmp/logo256.png" -background '#1e1f24' -flatten -quality 92 vornia.jpeg
# The splash is shown at half its size: 640 x 360 on screen.
convert -size 1280x720 gradient:'#2a2b31'-'#121316' \
    "$tmp/logo320.png" -gravity center -geometry +0-90 -composite \
    -fill white -font DejaVu-Sans-Bold -pointsize 72 -gravity center -annotate +0+150 'Vorn Pro' \
    -fill '#b0b0b0' -font DejaVu-Sans -pointsize 32 -annotate +0+222 'Markerless motion capture' \
    -quality 92 vorn_splash.jpeg
convert -size 160x40 xc:'#2e7d32' -fill white -font DejaVu-Sans-Bold -pointsize 18 -gravity center \
    -annotate +0+0 'GREEN' -quality 92 vornia_green_env.jpg

#!/bin/sh
# Runs a test program on a virtual X server (Xvfb) with the xcb platform, so it drives real windows.
# Exits 77, which CTest counts as skipped, when xvfb-run is not installed.
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is not installed: test skipped"; exit 77; }
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"

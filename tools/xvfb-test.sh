#!/bin/sh
# Runs a test program on a virtual X server (Xvfb) of its own with the xcb platform, so it drives real
# windows. Xvfb picks a free display number itself (-displayfd) and takes it atomically, so runs
# started at the same moment (parallel CTest jobs, other checkouts on the machine) never share or fight
# over a display. Only this run's X authority file opens the display.
# Exits 77, which CTest counts as skipped, when Xvfb or xauth is not installed.
set -u

for tool in Xvfb xauth; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: test skipped"; exit 77; }
done
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGUMENT...]" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaro-xvfb.XXXXXX") || exit 1
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A fresh cookie; the server reads every cookie of its file, whatever display the entry names.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
auth="$work/Xauthority"
: >"$auth"
xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

Xvfb -displayfd 3 -auth "$auth" -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/server.log" 2>&1 &
server=$!

# Xvfb writes the display number and a line end once it accepts connections.
tries=0
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 400 ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
display=":$(cat "$work/display")"
xauth -q -f "$auth" add "$display" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

DISPLAY=$display XAUTHORITY=$auth QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} "$@"
status=$?
exit "$status"

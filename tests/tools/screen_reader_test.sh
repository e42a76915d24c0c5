#!/usr/bin/env bash
# Runs tests/tools/screen_reader.py against the standalone program: a virtual X display,
# a private D-Bus session and the accessibility bus on it (as a desktop session starts
# them for Orca), and a temporary HOME.
#
#   screen_reader_test.sh APP [TITLE]
set -uo pipefail

APP="${1:?standalone binary}"
TITLE="${2:-RudoroVIZAZ Synth}"
HERE="$(cd "$(dirname "$0")" && pwd)"
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
for need in xvfb-run dbus-run-session xdotool "$BUS_LAUNCHER"; do
    command -v "$need" >/dev/null 2>&1 || { echo "missing $need: run scripts/install-deps.sh"; exit 1; }
done
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME/Documents"
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
# The accessibility bus first: GTK and WebKit look for it when they start.
"$BUS_LAUNCHER" --launch-immediately >/dev/null 2>&1 &
launcher=$!
/usr/bin/python3 "$HERE/screen_reader.py" "$APP" "$TITLE"
status=$?
kill "$launcher" 2>/dev/null
exit $status
INNER
export BUS_LAUNCHER HERE APP TITLE
# GTK leaves the bridge out when this is set; a desktop session never sets it.
unset NO_AT_BRIDGE
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash "$WORK/inner.sh" 2>"$WORK/stderr.log"
status=$?
[ "$status" -eq 0 ] || { echo "-- stderr:"; tail -30 "$WORK/stderr.log"; }
exit $status

#!/usr/bin/env bash
# CPU of an open editor, in three states, on a virtual X display: for each, waits until
# the web view has loaded the page and settled, then samples the CPU time (user + system,
# from /proc/PID/stat) of the program, the web view helper and the helper's WebKit
# processes over a measuring window, and prints one line: the total as a percentage of
# one core, then each process.
#   idle     the standalone synth with its editor open and no audio
#   playing  the bridge host's real-time player with a note held and the editor on
#            screen in a window of its own (`rudoroviz-bridge-host --play --window`,
#            the real helper embedded): the display moves at full rate
#   hidden   the standalone synth with its window unmapped, as a host hides an editor
#            window it keeps
# The X server's share is printed separately (it composites what the page draws).
#
#   scripts/measure-editor-cpu.sh [idle|playing|hidden ...]   (all three by default)
#
# RUDOROVIZ_MEASURE_SECONDS (default 10) sets the window, RUDOROVIZ_SETTLE_SECONDS
# (default 5) the wait after the page's web process has started.
set -euo pipefail
source "$(dirname "$0")/common.sh"

APP="${RUDOROVIZ_STANDALONE:-$BUILD_DIR/RudoroVIZAZ_artefacts/Release/Standalone/RudoroVIZAZ Synth}"
HOST="$BUILD_DIR/tools/bridge-host/rudoroviz-bridge-host"
HELPER="$(dirname "$APP")/rudoroviz-webview"
SECONDS_TO_MEASURE="${RUDOROVIZ_MEASURE_SECONDS:-10}"
SETTLE_SECONDS="${RUDOROVIZ_SETTLE_SECONDS:-5}"
STATES=("$@")
[ "${#STATES[@]}" -gt 0 ] || STATES=(idle playing hidden)
for state in "${STATES[@]}"; do
    case "$state" in
        idle | hidden) [ -x "$APP" ] || { echo "no standalone program at $APP" >&2; exit 1; } ;;
        playing) [ -x "$HOST" ] && [ -x "$HELPER" ] || { echo "no bridge host at $HOST or helper at $HELPER" >&2; exit 1; } ;;
        *) echo "unknown state $state (idle, playing or hidden)" >&2; exit 2 ;;
    esac
done
command -v xdotool >/dev/null || { echo "xdotool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
STATE="$1"; APP="$2"; HOST="$3"; HELPER="$4"; SECONDS_TO_MEASURE="$5"; SETTLE_SECONDS="$6"
TICKS_PER_SECOND="$(getconf CLK_TCK)"

case "$STATE" in
    playing)
        # The host ends when its stdin does: a FIFO this script holds open until it exits.
        mkfifo "$HOME/stdin"
        RUDOROVIZ_WEBVIEW_HELPER="$HELPER" "$HOST" --play --window <"$HOME/stdin" >"$HOME/app.log" 2>&1 &
        exec 3>"$HOME/stdin"
        ;;
    *) "$APP" >"$HOME/app.log" 2>&1 & ;;
esac
app=$!
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null' EXIT

# The process and all its descendants, one pid a line.
descendants() {
    local pid child
    echo "$1"
    for child in $(pgrep -P "$1"); do
        descendants "$child"
    done
}
# utime + stime of one process in clock ticks (fields 14 and 15 of /proc/PID/stat,
# counted after the command name, which may contain spaces).
ticks() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo 0; return; }
    awk '{ print $12 + $13 }' <<<"${stat##*) }"
}
name() { cat "/proc/$1/comm" 2>/dev/null || echo "?"; }

webProcess=""
for _ in $(seq 1 240); do
    if ! kill -0 "$app" 2>/dev/null; then
        echo "$STATE: the program exited early:"; cat "$HOME/app.log"; exit 1
    fi
    for pid in $(descendants "$app"); do
        [ "$(name "$pid")" = "WebKitWebProces" ] && webProcess="$pid"
    done
    [ -n "$webProcess" ] && break
    sleep 0.5
done
if [ -z "$webProcess" ]; then
    echo "$STATE: the web view did not start (no WebKitWebProcess under the program):"; cat "$HOME/app.log"; exit 1
fi
sleep "$SETTLE_SECONDS"
if [ "$STATE" = hidden ]; then
    # As a host hides the editor's window: unmapped, the editor not destroyed.
    xdotool search --onlyvisible --pid "$app" | while read -r window; do xdotool windowunmap "$window"; done
    sleep 2
fi

xserver="$(pgrep -f "Xvfb $DISPLAY" | head -1)"
declare -A before
pids="$(descendants "$app")"
for pid in $pids $xserver; do before[$pid]="$(ticks "$pid")"; done
start="$(date +%s.%N)"
sleep "$SECONDS_TO_MEASURE"
end="$(date +%s.%N)"
# Processes started during the window count from zero.
pids="$(descendants "$app")"

percent() { awk -v t="$1" -v hz="$TICKS_PER_SECOND" -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", 100 * t / hz / (e - s) }'; }
total=0
parts=""
for pid in $pids; do
    used=$(( $(ticks "$pid") - ${before[$pid]:-0} ))
    total=$(( total + used ))
    parts+="$(name "$pid") $(percent "$used"), "
done
xshare="-"
[ -n "$xserver" ] && xshare="$(percent $(( $(ticks "$xserver") - ${before[$xserver]:-0} )))"
printf "%-8s %6s %% of one core over %.1f s (%s X server %s, not included)\n" "$STATE:" "$(percent "$total")" \
    "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" "$parts" "$xshare"
INNER

for state in "${STATES[@]}"; do
    xvfb-run -a -s "-screen 0 1600x1000x24" bash "$WORK/inner.sh" "$state" "$APP" "$HOST" "$HELPER" \
        "$SECONDS_TO_MEASURE" "$SETTLE_SECONDS"
done

#!/usr/bin/env bash
# CPU of an open editor in several states, on a virtual X display: for each, waits until
# the page has booted (its view report is written) and the start-up work is over, then
# samples the CPU time (user + system, from /proc/PID/stat) of the program, the web view
# helper and the helper's WebKit processes over a measuring window, and prints one line:
# the total as a percentage of one core, then each process, then the machine's load.
#   idle           the standalone synth with its editor open and no audio
#   playing        the bridge host's real-time player with a note held and the editor on
#                  screen in a window of its own (`rudoroviz-bridge-host --play --window`,
#                  the real helper embedded): the display moves, display rate "Smooth"
#   playing-light  the same with the display rate "Light"
#   playing-off    the same with the display rate "Spectrum off"
#   hidden         the standalone synth with its window unmapped, as a host hides an
#                  editor window it keeps; measured before the helper rests
#   hidden-long    the same, hidden past the rest delay (shortened through
#                  RUDOROVIZ_HIDDEN_HELPER_END_SECONDS): the helper and WebKit have ended.
#                  Then the window is mapped again and the time until the page is back
#                  (its view report written again) is printed, with the CPU time the
#                  return took (until the settle time after it)
# The X server's share is printed separately (it composites what the page draws).
#
#   scripts/measure-editor-cpu.sh [STATE ...]   (idle, playing, hidden by default)
#
# RUDOROVIZ_MEASURE_SECONDS (default 10) sets the window. Start-up is over when a 2 s
# window of the program and its helpers costs at most RUDOROVIZ_SETTLED_PERCENT (default
# 3) of a core, after at least RUDOROVIZ_SETTLE_SECONDS (default 5) from the page's boot;
# playing states wait the fixed time only. RUDOROVIZ_REST_SECONDS (default 3) is the
# rest delay of hidden-long. RUDOROVIZ_MEASURE_THREADS=1 adds each thread of the program
# that ran during the window (name and clock ticks).
set -euo pipefail
source "$(dirname "$0")/common.sh"

APP="${RUDOROVIZ_STANDALONE:-$BUILD_DIR/RudoroVIZAZ_artefacts/Release/Standalone/RudoroVIZAZ Synth}"
HOST="$BUILD_DIR/tools/bridge-host/rudoroviz-bridge-host"
HELPER="$(dirname "$APP")/rudoroviz-webview"
STATES=("$@")
[ "${#STATES[@]}" -gt 0 ] || STATES=(idle playing hidden)
for state in "${STATES[@]}"; do
    case "$state" in
        idle | hidden | hidden-long) [ -x "$APP" ] || { echo "no standalone program at $APP" >&2; exit 1; } ;;
        playing | playing-light | playing-off)
            [ -x "$HOST" ] && [ -x "$HELPER" ] || { echo "no bridge host at $HOST or helper at $HELPER" >&2; exit 1; } ;;
        *) echo "unknown state $state (idle, playing, playing-light, playing-off, hidden or hidden-long)" >&2; exit 2 ;;
    esac
done
command -v xdotool >/dev/null || { echo "xdotool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT
export RUDOROVIZ_MEASURE_SECONDS="${RUDOROVIZ_MEASURE_SECONDS:-10}"
export RUDOROVIZ_SETTLE_SECONDS="${RUDOROVIZ_SETTLE_SECONDS:-5}"
export RUDOROVIZ_SETTLED_PERCENT="${RUDOROVIZ_SETTLED_PERCENT:-3}"
export RUDOROVIZ_REST_SECONDS="${RUDOROVIZ_REST_SECONDS:-3}"
export RUDOROVIZ_MEASURE_THREADS="${RUDOROVIZ_MEASURE_THREADS:-0}"

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
STATE="$1"; APP="$2"; HOST="$3"; HELPER="$4"
TICKS_PER_SECOND="$(getconf CLK_TCK)"
# How long each wait may take on a loaded machine.
BOOT_WAIT_SECONDS=120
SETTLE_LIMIT_SECONDS=60
REST_WAIT_SECONDS=60
RETURN_WAIT_SECONDS=60
export RUDOROVIZAZ_VIEW_REPORT="$HOME/view-report.json"
rm -f "$RUDOROVIZAZ_VIEW_REPORT"

case "$STATE" in
    playing*)
        rate=0
        [ "$STATE" = playing-light ] && rate=1
        [ "$STATE" = playing-off ] && rate=2
        # The host ends when its stdin does: a FIFO this script holds open until it exits.
        mkfifo "$HOME/stdin"
        RUDOROVIZ_WEBVIEW_HELPER="$HELPER" "$HOST" --play --window --display-rate "$rate" \
            <"$HOME/stdin" >"$HOME/app.log" 2>&1 &
        exec 3>"$HOME/stdin"
        ;;
    hidden-long) RUDOROVIZ_HIDDEN_HELPER_END_SECONDS="$RUDOROVIZ_REST_SECONDS" "$APP" >"$HOME/app.log" 2>&1 & ;;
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
# utime + stime of one process or thread in clock ticks (fields 14 and 15 of its stat,
# counted after the command name, which may contain spaces).
ticksOf() {
    local stat
    stat="$(cat "$1" 2>/dev/null)" || { echo 0; return; }
    awk '{ print $12 + $13 }' <<<"${stat##*) }"
}
ticks() { ticksOf "/proc/$1/stat"; }
name() { cat "/proc/$1/comm" 2>/dev/null || echo "?"; }
treeTicks() {
    local sum=0 pid
    for pid in $(descendants "$app"); do sum=$(( sum + $(ticks "$pid") )); done
    echo "$sum"
}
hasWebProcess() {
    local pid
    for pid in $(descendants "$app"); do
        [ "$(name "$pid")" = "WebKitWebProces" ] && return 0
    done
    return 1
}
helperGone() {
    local pid
    for pid in $(descendants "$app"); do
        case "$(name "$pid")" in rudoroviz-webvi* | WebKit*) return 1 ;; esac
    done
    return 0
}
now() { date +%s.%N; }
elapsed() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.2f", e - s }'; }
# Waits until the command succeeds, checking every 50 ms; false after `limit` seconds.
waitFor() {
    local limit="$1"; shift
    local until_=$(( $(date +%s) + limit ))
    until "$@"; do
        kill -0 "$app" 2>/dev/null || { echo "$STATE: the program exited early:"; cat "$HOME/app.log"; exit 1; }
        [ "$(date +%s)" -lt "$until_" ] || return 1
        sleep 0.05
    done
}
reportWritten() { [ -s "$RUDOROVIZAZ_VIEW_REPORT" ]; }
appWindows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null; }

if ! waitFor "$BOOT_WAIT_SECONDS" reportWritten; then
    if hasWebProcess; then
        echo "$STATE: the page never reported its view:"
    else
        echo "$STATE: the web view did not start (no WebKitWebProcess under the program):"
    fi
    cat "$HOME/app.log"; exit 1
fi
sleep "$RUDOROVIZ_SETTLE_SECONDS"
settled=""
case "$STATE" in
    playing*) ;;
    *)
        # Start-up work (the page's read-backs and notices, WebKit's caches, the first
        # garbage collections) is over when a 2 s window costs little.
        for _ in $(seq 1 $(( SETTLE_LIMIT_SECONDS / 2 ))); do
            before="$(treeTicks)"; sleep 2; after="$(treeTicks)"
            if awk -v t=$(( after - before )) -v hz="$TICKS_PER_SECOND" -v limit="$RUDOROVIZ_SETTLED_PERCENT" \
                'BEGIN { exit !(100 * t / hz / 2 <= limit) }'; then
                settled=yes; break
            fi
        done
        [ -n "$settled" ] || echo "$STATE: still busy after ${SETTLE_LIMIT_SECONDS}s of settling; measuring anyway"
        ;;
esac

windows=""
case "$STATE" in
    hidden*)
        # As a host hides the editor's window: unmapped, the editor not destroyed.
        windows="$(appWindows)"
        for window in $windows; do xdotool windowunmap "$window"; done
        sleep 2
        ;;
esac
if [ "$STATE" = hidden-long ]; then
    waitFor "$(( RUDOROVIZ_REST_SECONDS + REST_WAIT_SECONDS ))" helperGone \
        || { echo "$STATE: the helper still runs ${RUDOROVIZ_REST_SECONDS}s after hiding"; exit 1; }
    sleep 2
fi

xserver="$(pgrep -f "Xvfb $DISPLAY" | head -1)"
declare -A before
declare -A threadsBefore
pids="$(descendants "$app")"
for pid in $pids $xserver; do before[$pid]="$(ticks "$pid")"; done
for task in /proc/"$app"/task/*; do threadsBefore[$task]="$(ticksOf "$task/stat")"; done
start="$(now)"
sleep "$RUDOROVIZ_MEASURE_SECONDS"
end="$(now)"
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
threads=""
if [ "$RUDOROVIZ_MEASURE_THREADS" = 1 ]; then
    for task in /proc/"$app"/task/*; do
        used=$(( $(ticksOf "$task/stat") - ${threadsBefore[$task]:-0} ))
        [ "$used" -gt 0 ] && threads+=" $(cat "$task/comm" 2>/dev/null || echo "?"):$used"
    done
    threads="; program threads (ticks of 1/${TICKS_PER_SECOND} s):${threads:- none}"
fi
xshare="-"
[ -n "$xserver" ] && xshare="$(percent $(( $(ticks "$xserver") - ${before[$xserver]:-0} )))"
printf "%-14s %6s %% of one core over %.1f s (%s X server %s, not included%s) load %s\n" "$STATE:" \
    "$(percent "$total")" "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" "$parts" "$xshare" \
    "$threads" "$(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$STATE" = hidden-long ]; then
    # Shown again: from the map until the page has booted and reported its view.
    rm -f "$RUDOROVIZAZ_VIEW_REPORT"
    ticksBeforeShown="$(treeTicks)"
    shownAt="$(now)"
    for window in $windows; do xdotool windowmap "$window"; done
    if waitFor "$RETURN_WAIT_SECONDS" reportWritten; then
        complete="$(elapsed "$shownAt")"
        # What the return costs: the program, the new helper and WebKit until the page's
        # start-up work is over.
        sleep "$RUDOROVIZ_SETTLE_SECONDS"
        restartTicks=$(( $(treeTicks) - ticksBeforeShown ))
        echo "shown again:   page complete $complete s after the window was mapped;" \
            "$(awk -v t="$restartTicks" -v hz="$TICKS_PER_SECOND" 'BEGIN { printf "%.2f", t / hz }') CPU-seconds" \
            "until ${RUDOROVIZ_SETTLE_SECONDS} s after it"
    else
        echo "shown again:   the page did not come back within ${RETURN_WAIT_SECONDS}s"; exit 1
    fi
fi
INNER

for state in "${STATES[@]}"; do
    xvfb-run -a -s "-screen 0 1600x1000x24" bash "$WORK/inner.sh" "$state" "$APP" "$HOST" "$HELPER"
done

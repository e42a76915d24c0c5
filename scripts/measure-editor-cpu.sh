#!/usr/bin/env bash
# Idle CPU of an open editor: starts the standalone program on a virtual X display,
# waits until its web view has loaded the page, then samples the CPU time (user +
# system, from /proc/PID/stat) of the program, the web view helper and the helper's
# WebKit processes over a measuring window, and prints it as a percentage of one core.
# The X server's share is printed separately (it composites what the page draws).
#
#   scripts/measure-editor-cpu.sh [standalone binary]
#
# RUDOROVIZ_MEASURE_SECONDS (default 10) sets the window, RUDOROVIZ_SETTLE_SECONDS
# (default 5) the wait after the page's web process has started.
set -euo pipefail
source "$(dirname "$0")/common.sh"

APP="${1:-$BUILD_DIR/RudoroVIZAZ_artefacts/Release/Standalone/RudoroVIZAZ Synth}"
SECONDS_TO_MEASURE="${RUDOROVIZ_MEASURE_SECONDS:-10}"
SETTLE_SECONDS="${RUDOROVIZ_SETTLE_SECONDS:-5}"
if [ ! -x "$APP" ]; then
    echo "no standalone program at $APP (build the RudoroVIZAZ_Standalone target)" >&2
    exit 1
fi

WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
APP="$1"; SECONDS_TO_MEASURE="$2"; SETTLE_SECONDS="$3"
TICKS_PER_SECOND="$(getconf CLK_TCK)"

"$APP" >"$HOME/app.log" 2>&1 &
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
for _ in $(seq 1 120); do
    if ! kill -0 "$app" 2>/dev/null; then
        echo "the program exited early:"; cat "$HOME/app.log"; exit 1
    fi
    for pid in $(descendants "$app"); do
        [ "$(name "$pid")" = "WebKitWebProces" ] && webProcess="$pid"
    done
    [ -n "$webProcess" ] && break
    sleep 0.5
done
if [ -z "$webProcess" ]; then
    echo "the web view did not start (no WebKitWebProcess under the program):"; cat "$HOME/app.log"; exit 1
fi
sleep "$SETTLE_SECONDS"

xserver="$(pgrep -f "Xvfb $DISPLAY" | head -1)"
declare -A before
pids="$(descendants "$app")"
for pid in $pids $xserver; do before[$pid]="$(ticks "$pid")"; done
start="$(date +%s.%N)"
sleep "$SECONDS_TO_MEASURE"
end="$(date +%s.%N)"
# Processes started during the window count from zero.
pids="$(descendants "$app")"

awkPercent() { awk -v t="$1" -v hz="$TICKS_PER_SECOND" -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", 100 * t / hz / (e - s) }'; }
total=0
for pid in $pids; do
    used=$(( $(ticks "$pid") - ${before[$pid]:-0} ))
    total=$(( total + used ))
    printf "  %-18s pid %-7s %6s %% of one core\n" "$(name "$pid")" "$pid" "$(awkPercent "$used")"
done
echo "editor total (program + helper + WebKit): $(awkPercent "$total") % of one core over $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }') s"
if [ -n "$xserver" ]; then
    used=$(( $(ticks "$xserver") - ${before[$xserver]:-0} ))
    echo "X server (Xvfb), not included: $(awkPercent "$used") % of one core"
fi
INNER

xvfb-run -a -s "-screen 0 1600x1000x24" bash "$WORK/inner.sh" "$APP" "$SECONDS_TO_MEASURE" "$SETTLE_SECONDS"

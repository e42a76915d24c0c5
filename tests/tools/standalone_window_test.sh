#!/usr/bin/env bash
# Starts the standalone program on a virtual X display, waits for its window, saves a
# screenshot and closes the program again.
set -uo pipefail

APP="${1:?standalone binary}"
SHOT="${2:?screenshot path}"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
APP="$1"; SHOT="$2"
"$APP" >"$HOME/app.log" 2>&1 &
pid=$!
found=""
for _ in $(seq 1 60); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program exited early:"; cat "$HOME/app.log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"RudoroVIZAZ Synth"'; then
        found=yes; break
    fi
    sleep 0.5
done
if [ -z "$found" ]; then
    echo "no window titled RudoroVIZAZ Synth appeared"; kill "$pid"; exit 1
fi
sleep 2 # let it paint
geometry="$(xwininfo -root -tree | grep '"RudoroVIZAZ Synth"' | head -1)"
import -window root "$SHOT" 2>/dev/null || true
kill "$pid"
wait "$pid" 2>/dev/null
echo "window: $geometry"
INNER

xvfb-run -a -s "-screen 0 1600x1000x24" bash "$WORK/inner.sh" "$APP" "$SHOT"
status=$?
if [ "$status" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
fi
exit "$status"

#!/usr/bin/env bash
# Starts the standalone program on a virtual X display and checks that its editor shows
# the page: the window appears, the web view helper runs as the program's child, its
# window is embedded and mapped (not the fallback panel), and that part of the screen
# holds what the page painted rather than a blank fill. Saves the last screenshot to the
# given path, closes the program and checks that the helper ended with it. The window
# title is the product name: "RudoroVIZAZ Synth" unless a third argument names another
# ("RudoroVIZAZ FX" for the effect variant). With RUDOROVIZ_EXPECT_HELPER_DIR set, the
# helper must run from that folder.
set -uo pipefail

APP="${1:?standalone binary}"
SHOT="${2:?screenshot path}"
TITLE="${3:-RudoroVIZAZ Synth}"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

cat >"$WORK/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
APP="$1"; SHOT="$2"; TITLE="$3"
# Colours on screen where the web view shows no page: black (a window nothing has drawn
# into) and the dark olive that the editor and the web view fill with before the page
# paints. A shown page has a good number of pixels of other colours.
BLANK_COLOURS="0,0,0 23,24,15"
MIN_PAGE_PIXELS=200
# Anti-aliasing and colour conversion move channels a little.
TOLERANCE=6
# How long each step may take. WebKit starts three processes and compiles the page; on a
# loaded two-core machine (a parallel build running) that takes many times what it takes
# alone (about 7 s), so the limits are generous: each wait ends as soon as it sees what it
# waits for.
WINDOW_SECONDS=90
HELPER_SECONDS=60
EMBED_SECONDS=90
PAINT_SECONDS=150
# True until the given number of seconds after the call that set `deadline`.
deadline=0
start_wait() { deadline=$(($(date +%s) + $1)); }
waiting() { [ "$(date +%s)" -lt "$deadline" ]; }

"$APP" >"$HOME/app.log" 2>&1 &
pid=$!
ok=0; bad=0
pass() { ok=$((ok + 1)); echo "ok   $1"; }
fail() { bad=$((bad + 1)); echo "FAIL $1"; }
# Running and not a zombie (nobody may reap an orphan here).
alive() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)"; [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
helper=""
finish() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    # The helper ends with the program (its stdin closes; its parent-death signal).
    if [ -n "$helper" ]; then
        start_wait 30
        while waiting; do
            alive "$helper" || break
            sleep 0.25
        done
        if alive "$helper"; then fail "the web view helper outlived the program"; else pass "the web view helper ended with the program"; fi
    fi
    echo "inner: $ok passed, $bad failed"
    [ "$bad" -eq 0 ]
    exit $?
}

found=""
start_wait "$WINDOW_SECONDS"
while waiting; do
    if ! kill -0 "$pid" 2>/dev/null; then
        fail "the program exited early:"; cat "$HOME/app.log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$TITLE\""; then
        found=yes; break
    fi
    sleep 0.5
done
if [ -z "$found" ]; then
    fail "no window titled $TITLE appeared"; finish
fi
pass "window titled $TITLE"
echo "window: $(xwininfo -root -tree | grep "\"$TITLE\"" | head -1)"

helper=""
start_wait "$HELPER_SECONDS"
while waiting; do
    helper="$(pgrep -P "$pid" -f rudoroviz-webview | head -1)"
    [ -n "$helper" ] && break
    sleep 0.25
done
if [ -n "$helper" ]; then pass "web view helper running (pid $helper)"; else fail "no web view helper under the program"; fi
# An installed program must run the helper installed beside it.
if [ -n "$helper" ] && [ -n "${RUDOROVIZ_EXPECT_HELPER_DIR:-}" ]; then
    helperFile="$(readlink "/proc/$helper/exe")"
    if [ "$(dirname "$helperFile")" = "$RUDOROVIZ_EXPECT_HELPER_DIR" ]; then
        pass "the helper runs from $RUDOROVIZ_EXPECT_HELPER_DIR"
    else
        fail "the helper runs from $helperFile, not from $RUDOROVIZ_EXPECT_HELPER_DIR"
    fi
fi

# The helper's plug window, embedded inside the program's window: its class is the
# helper's name (GTK's unmapped leader window at the root has it too, so take the mapped
# one). The embedder maps the plug before it gives it the editor's size, so a plug counts
# as embedded once it is viewable and has grown to a real size; its geometry is read
# again before each screenshot. xwininfo -tree prints "WxH+relX+relY  +absX+absY".
MIN_PLUG_SIDE=100
plugId=""; pw=0; ph=0; px=0; py=0
# Reads the plug's size and absolute position into pw ph px py; false when it is gone.
read_geometry() {
    local info
    info="$(xwininfo -id "$1" 2>/dev/null)" || return 1
    pw="$(awk '/^  Width:/ {print $2}' <<<"$info")"
    ph="$(awk '/^  Height:/ {print $2}' <<<"$info")"
    px="$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")"
    py="$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")"
    grep -q 'Map State: IsViewable' <<<"$info"
}
start_wait "$EMBED_SECONDS"
while waiting; do
    while read -r id; do
        if read_geometry "$id" && [ "$pw" -ge "$MIN_PLUG_SIDE" ] && [ "$ph" -ge "$MIN_PLUG_SIDE" ]; then
            plugId="$id"; break
        fi
    done < <(xwininfo -root -tree 2>/dev/null | grep '("rudoroviz-webview"' | awk '{print $1}')
    [ -n "$plugId" ] && break
    sleep 0.25
done
if [ -z "$plugId" ]; then
    fail "no mapped web view window of at least ${MIN_PLUG_SIDE}x${MIN_PLUG_SIDE} inside the editor (the fallback panel, or the embedding failed)"
    xwininfo -root -tree 2>/dev/null | grep '("rudoroviz-webview"'
    import -window root "$SHOT" 2>/dev/null || true
    cat "$HOME/app.log"; finish
fi
pass "web view window embedded and mapped"
echo "web view window: $plugId ${pw}x${ph}+${px}+${py}"

# Pixels of the web view's part of a screenshot, and how many are not blank colours.
measure() {
    convert "$SHOT" -crop "${pw}x${ph}+${px}+${py}" +repage -format %c histogram:info:- 2>/dev/null |
        awk -v blank="$BLANK_COLOURS" -v tol="$TOLERANCE" '
        BEGIN { nb = split(blank, colours, " ") }
        {
            n = $1; sub(":", "", n)
            if (match($0, /\( *[0-9.]+, *[0-9.]+, *[0-9.]+/) == 0) next
            s = substr($0, RSTART + 1, RLENGTH - 1); gsub(/ /, "", s); split(s, p, ",")
            total += n
            isBlank = 0
            for (k = 1; k <= nb; k++) {
                split(colours[k], c, ",")
                if ((p[1] - c[1]) ^ 2 <= tol ^ 2 && (p[2] - c[2]) ^ 2 <= tol ^ 2 && (p[3] - c[3]) ^ 2 <= tol ^ 2) isBlank = 1
            }
            if (!isBlank) painted += n
        }
        END { printf "%d %d\n", total, painted }'
}

# Wait until the page has painted, then until it stops changing (pictures and fonts
# arrive after the first paint), so the screenshot shows the finished page.
shown=""; previous=-1
start_wait "$PAINT_SECONDS"
while waiting; do
    read_geometry "$plugId" || true
    import -window root "$SHOT" 2>/dev/null || true
    read -r total painted < <(measure)
    if [ "${total:-0}" -gt 0 ] && [ "${painted:-0}" -ge "$MIN_PAGE_PIXELS" ]; then
        shown=yes
        [ "$painted" -eq "$previous" ] && break
    fi
    previous="${painted:-0}"
    sleep 0.5
done
echo "web view area ${pw}x${ph}+${px}+${py}: ${total:-0} pixels, ${painted:-0} painted by the page"
if [ -n "$shown" ]; then pass "the page is on screen"; else fail "the web view stays blank"; cat "$HOME/app.log"; fi
finish
INNER

xvfb-run -a -s "-screen 0 1600x1000x24" bash "$WORK/inner.sh" "$APP" "$SHOT" "$TITLE"
status=$?
if [ "$status" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
fi
exit "$status"

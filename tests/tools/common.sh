# Shared set-up of the command-line tests (sourced): the tool from $RUDOROVIZ, a
# temporary work folder that is also HOME (removed on exit), and pass/fail counting
# that ends with the "N passed, N failed" line.
TOOL="${RUDOROVIZ:?set RUDOROVIZ to the rudoroviz binary}"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# near VALUE EXPECTED TOLERANCE: |VALUE - EXPECTED| <= TOLERANCE (awk numbers).
near() { awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'; }

# render OUT [render options]: `rudoroviz render --out OUT ...`; a failure is counted with
# the tool's message and returns 1.
render() {
    local out="$1"
    shift
    if ! "$TOOL" render --out "$out" "$@" 2>"$WORK/err"; then
        fail "render $*: $(cat "$WORK/err")"
        return 1
    fi
}

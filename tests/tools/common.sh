# Shared set-up of the command-line tests (sourced): the tool from $RUDOROVIZ, a
# temporary work folder that is also HOME (removed on exit), and pass/fail counting
# that ends with the "N passed, N failed" line.
TOOL="${RUDOROVIZ:?set RUDOROVIZ to the rudoroviz binary}"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }

# Prints the summary line; the status is non-zero when anything failed.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

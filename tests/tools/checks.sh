# Pass/fail counting of the shell tests (sourced): each check prints one line, `finish`
# prints the "N passed, N failed" summary and returns non-zero when anything failed.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

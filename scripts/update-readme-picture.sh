#!/usr/bin/env bash
# Takes the editor's picture for the README: runs the browser test that photographs the
# page with a preset and both filters on, then copies its JPEG to docs/editor.jpg.
# Run after a change to the page's look, look at the picture, and commit it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

bash scripts/build.sh
rm -f "$BUILD_DIR/page-slot-a.jpg"
HOME="$(mktemp -d)" ctest --test-dir "$BUILD_DIR" -R '^browser_page$' --output-on-failure
if [[ ! -s "$BUILD_DIR/page-slot-a.jpg" ]]; then
    echo "the browser test left no picture (is node with playwright-core installed?)" >&2
    exit 1
fi
mkdir -p docs
cp "$BUILD_DIR/page-slot-a.jpg" docs/editor.jpg
echo "docs/editor.jpg: $(stat -c %s docs/editor.jpg) bytes"

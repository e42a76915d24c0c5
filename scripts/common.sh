# Shared settings of the build scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${RUDOROVIZ_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD_DIR="${RUDOROVIZ_ASAN_BUILD_DIR:-$ROOT/build-asan}"
# Two jobs by default: the reference machine has two cores.
JOBS="${RUDOROVIZ_JOBS:-2}"

configure_main_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
}

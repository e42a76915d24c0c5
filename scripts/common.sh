# Shared settings of the build scripts (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${RUDOROVIZ_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD_DIR="${RUDOROVIZ_ASAN_BUILD_DIR:-$ROOT/build-asan}"
# Two jobs by default: the reference machine has two cores.
JOBS="${RUDOROVIZ_JOBS:-2}"

# Optimisation and debug information of the sanitizer builds: -O1 as the sanitizers
# recommend, line tables only (file:line in every report, a fraction of the compile time
# and object size of full debug information).
SANITIZER_OPT_FLAGS="-O1 -g1 -DNDEBUG"
# The same as CMake arguments, for configuring a sanitizer build as RelWithDebInfo.
SANITIZER_BUILD_TYPE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS")

configure_main_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release
}

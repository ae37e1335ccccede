#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (Qt offscreen).
# ZORVANE_JOBS caps the build and test jobs (default: one per core).
#   scripts/test.sh [--sanitize] [ctest arguments]
# --sanitize builds into build-sanitize/ with AddressSanitizer (leak checks off: system libraries
# leak on purpose) and UndefinedBehaviorSanitizer, stopping at the first error of either.
set -euo pipefail
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
  export ZORVANE_BUILD_DIR="${ZORVANE_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-sanitize}"
fi
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
if [ "$sanitize" -eq 1 ]; then
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  build_zorvane -DZORVANE_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
else
  build_zorvane -DZORVANE_BUILD_TESTS=ON
fi
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "${ZORVANE_JOBS:-$(nproc)}" "$@"

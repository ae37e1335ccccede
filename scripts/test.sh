#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (Qt offscreen).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_zorvane -DZORVANE_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" "$@"

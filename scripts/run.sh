#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zorvane.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_zorvane -DZORVANE_BUILD_TESTS=OFF
exec "$build_dir/zorvane" "$@"

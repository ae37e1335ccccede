#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/ (not part of CI).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_zorvane -DZORVANE_BUILD_BENCH=ON -DZORVANE_BUILD_TESTS=OFF
status=0
for b in "$build_dir"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@" || status=1
done
# The real program, started as a user starts it, by the scripts beside the benchmarks.
for script in "$root"/bench/*.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  ZORVANE_BUILD_DIR="$build_dir" bash "$script" || status=1
done
exit $status

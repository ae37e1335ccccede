#!/usr/bin/env bash
# Where the memory of the first scan and of a rescan goes: the real program, started by hand on
# a copy of a ROM tree, optionally under heaptrack, its resident size sampled every 0.2 s.
#   a) first start: a new home, the folder chosen and the import confirmed, until games show;
#   c) the same home again after one ROM was added, until the rescan's save holds it.
# Prints the peak (VmHWM) of each start with the load average; leaves in WORK the stamped
# standard-error logs (stderr-<step>.log), the samples (rss-<step>.txt, "time kB") and, with
# heaptrack, its data (heaptrack-<step>.zst; `heaptrack_print --print-peaks 1` shows the
# holders at the peak). heaptrack slows the scan several times over.
#
# usage: ScanMemoryProfile.sh TREE WORK [a|c ...]   (TREE is copied into WORK once; never changed)
# Environment: ZORVANE_BUILD_DIR (build/), PROFILE_HEAPTRACK=1, PROFILE_LIMIT (seconds, 300).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${ZORVANE_BUILD_DIR:-$here/../../build}"
program="$build_dir/zorvane"
cyan_region="$build_dir/bench/tools/CyanRegion"
generator="$build_dir/bench/tools/RomTreeGenerator"
tree="$1"
work="$2"
shift 2
steps="${*:-a c}"
limit="${PROFILE_LIMIT:-300}"

if [ -z "${PROFILE_DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" env PROFILE_DISPLAY_READY=1 \
    dbus-run-session bash "${BASH_SOURCE[0]}" "$tree" "$work" "$@"
fi

root="$work/roms"
home="$work/home"
mkdir -p "$work"
[ -d "$root" ] || cp -a "$tree" "$root"

past() { [ "$(date +%s)" -gt "$deadline" ]; }

profile() {
  local step="$1" log="$work/stderr-$1.log" added="" name="" launcher=() pid="" window
  if [ "$step" = a ]; then
    rm -rf "$home" "$root/Zorvane"
    mkdir -p "$home/config/Zorvane" "$home/data" "$home/cache" "$home/Documents"
    printf '[General]\nDISCLAIMER_ACCEPTED=true\nroms_root_path=%s\nzorvane_check_updates=false\n' "$root" \
      > "$home/config/Zorvane/Zorvane.conf"
  else
    added=$("$generator" "$root" --add "$((RANDOM + 100000))")
    name=$(basename "$added")
  fi
  [ -n "${PROFILE_HEAPTRACK:-}" ] && launcher=(heaptrack -o "$work/heaptrack-$step")
  : > "$log"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_DOCUMENTS_DIR="$home/Documents" QT_QPA_PLATFORM=xcb "${launcher[@]}" "$program" \
    > "$work/stdout-$step.log" 2> >(perl -MTime::HiRes=time -ne '$| = 1; printf "%.6f %s", time, $_' >> "$log") &
  local started=$!
  deadline=$(($(date +%s) + limit))
  # Under heaptrack the program is the launcher's child.
  until [ -n "$pid" ] || past; do
    if [ -n "${PROFILE_HEAPTRACK:-}" ]; then
      pid=$(pgrep -n -x zorvane -P "$started")
    else
      pid=$started
    fi
    sleep 0.1
  done
  (while kill -0 "$pid" 2> /dev/null; do
    echo "$(date +%s.%N) $(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2> /dev/null)"
    sleep 0.2
  done) > "$work/rss-$step.txt" &
  if [ "$step" = a ]; then
    until window=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | tail -1) && [ -n "$window" ] || past; do
      sleep 0.1
    done
    until "$cyan_region" 590 512 60 6 || past; do sleep 0.1; done
    local dialog="" box=""
    until [ -n "$dialog" ] || past; do
      xdotool windowfocus --sync "$window"
      xdotool key --clearmodifiers space
      sleep 0.5
      dialog=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -vx "$window" | tail -1)
    done
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$root"
    xdotool key --clearmodifiers Return
    while xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -qx "$dialog" && ! past; do sleep 0.05; done
    until [ -n "$box" ] || past; do
      box=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -vx "$window" | tail -1)
      sleep 0.05
    done
    xdotool windowfocus --sync "$box"
    xdotool key --clearmodifiers Return
    until grep -q 'merged again' "$log" || past; do sleep 0.1; done
    until "$cyan_region" 590 464 100 8 || past; do sleep 0.1; done
    xdotool mousemove --window "$window" 640 520 click 1
    until grep -q 'Games on screen:' "$log" || past; do sleep 0.1; done
  else
    until grep -qF "$name" "$home/Documents/Zorvane/Library.json" 2> /dev/null || past; do sleep 0.05; done
  fi
  past && echo "$step) did not finish within ${limit}s"
  echo "$step) peak $(awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status") MB, load $(cut -d' ' -f1-3 /proc/loadavg)"
  kill -TERM "$pid"
  for _ in $(seq 1 600); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2> /dev/null
  wait "$started" 2> /dev/null
  [ -n "$added" ] && rm -f "$added"
  return 0
}

for step in $steps; do
  profile "$step"
done

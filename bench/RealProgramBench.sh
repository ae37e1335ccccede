#!/usr/bin/env bash
# The real program, started as a user starts it, on ROM trees of 50,000 and 100,000 files (the
# scan benchmarks' tree, with a thumbnail per ROM), each step timed as a ratio to a reference
# taken in the same run, just before it:
#   a) first start of a new root, the folder chosen and the import confirmed, until the games are
#      on screen; against `find ROOT -type f -print0 | xargs -0 sha1sum`. The scan alone (from the
#      confirmation to the scan's last log line) is reported against the same reference, and so
#      is the time from the confirmation until the library, its manifest and its portable copy are
#      on disk.
#   b) second start, nothing changed, until the games are on screen; against
#      `cat Library.json > /dev/null` and `find ROOT -type f`.
#   c) a start after one ROM was added, until the rescan's save holds it on disk; against `find`,
#      and from the library loaded to that save against the same reference.
#   d) peak memory (VmHWM) once the library is entered and the game list scrolled through 2,000
#      rows with thumbnails, against the peak at the welcome screen of the same start.
#      The peaks of a) and c) are reported against the same limit.
#   e) the longest the window keeps from answering (bench/tools/WindowPing: pings as a window
#      manager sends them, through xcb) while the library is entered, while the list is scrolled
#      with Down and with Page_Down, and while letters are typed into the search; against 16 ms.
# Targets: a) scan within 2x its reference; memory under 300 MB at 50,000 and 500 MB at 100,000;
# e) every turn within 16 ms.
# Only the program is timed. Its log lines carry its own monotonic time stamp (Qt's message
# pattern "%{time boot}"), its saves are timed by the file system's notifications
# (bench/tools/FileEvents, same clock), and the script's instants (the spawn, a key press) are
# read on the same clock. Each total is the sum of the spans the program works in: the script's
# own actions (choosing the folder, noticing a screen before pressing on it) are left out and
# reported apart as "harness". Next to the totals come the program's phases: start-up, walk,
# hashing, merge, writing the library, its manifest and portable copy, and the pause after the
# welcome screen's press.
# Each start runs under Xvfb with a new temporary home whose settings are written beforehand;
# keys are pressed with xdotool, the screen is read by bench/tools/CyanRegion. A start that does
# not get there within a minute is killed by its process id and its step reported: the script
# never hangs. Standard output of the program goes to a file, as it would to a journal.
#
# Environment: ZORVANE_BUILD_DIR (build/), ZORVANE_PROGRAM (the build's zorvane),
# REAL_BENCH_SIZES ("50000 100000"), REAL_BENCH_RUNS (3), REAL_BENCH_KEEP=1 keeps the work folder.
set -uo pipefail
[ -n "${REAL_BENCH_TRACE:-}" ] && set -x

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${ZORVANE_BUILD_DIR:-$here/../build}"
program="${ZORVANE_PROGRAM:-$build_dir/zorvane}"
generator="$build_dir/bench/tools/RomTreeGenerator"
cyan_region="$build_dir/bench/tools/CyanRegion"
window_ping="$build_dir/bench/tools/WindowPing"
file_events="$build_dir/bench/tools/FileEvents"
sizes="${REAL_BENCH_SIZES:-50000 100000}"
runs="${REAL_BENCH_RUNS:-3}"
limit=60       # seconds a start may take before it is killed
scroll_rows=2000

for tool in xvfb-run xdotool find xargs sha1sum perl; do
  if ! command -v "$tool" > /dev/null; then
    echo "RealProgramBench: needs $tool (Debian packages xvfb, xauth, xdotool)" >&2
    exit 1
  fi
done
for file in "$program" "$generator" "$cyan_region" "$window_ping" "$file_events"; do
  if [ ! -x "$file" ]; then
    echo "RealProgramBench: $file is not built (cmake -DZORVANE_BUILD_BENCH=ON)" >&2
    exit 1
  fi
done

# Everything below runs on its own X server.
if [ -z "${REAL_BENCH_DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" env REAL_BENCH_DISPLAY_READY=1 bash "${BASH_SOURCE[0]}" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvane-real-bench.XXXXXX")"
pid=""
events_pid=""
# One session bus for all starts, ended with the script (none is started per start).
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2> /dev/null)
bus=$(echo "$bus_info" | sed -n 1p)
bus_pid=$(echo "$bus_info" | sed -n 2p)
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null
  [ -n "$events_pid" ] && kill "$events_pid" 2> /dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2> /dev/null
  [ -n "${REAL_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- Time: every figure is on the monotonic clock ---

# The script reads the wall clock without starting a process ($EPOCHREALTIME, assigned at the
# instant it marks); the program's monotonic stamps are moved onto it by the difference of the two
# clocks, read once per start.
clock_offset=0
read_clock_offset() {
  clock_offset=$(perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC,CLOCK_REALTIME \
    -e 'printf "%.6f", clock_gettime(CLOCK_REALTIME) - clock_gettime(CLOCK_MONOTONIC)')
}
now() { echo "$EPOCHREALTIME"; }
# Seconds from `a` to `b` (now when not given).
seconds_since() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.3f", b - a }'; }
sum() { awk -v list="$*" 'BEGIN { n = split(list, v, " "); s = 0; for (i = 1; i <= n; i++) s += v[i]; printf "%.3f", s }'; }
later_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# Seconds `command` takes, run through sh; the processor seconds it took go to `reference_cpu`.
timed() {
  local start
  start=$EPOCHREALTIME
  sh -c "$1" > /dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
  times > "$work/times"
  awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%.2f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work/times" > "$work/reference_cpu"
}

# Processor seconds (user and system, all threads) the program has taken so far.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$pid/stat" 2> /dev/null; }

# A new home with the settings a user has once the notice is accepted and the root chosen.
new_home() {
  local home="$1" root="$2"
  mkdir -p "$home/config/Zorvane" "$home/data" "$home/cache" "$home/Documents"
  cat > "$home/config/Zorvane/Zorvane.conf" << EOF
[General]
DISCLAIMER_ACCEPTED=true
roms_root_path=$root
zorvane_check_updates=false
EOF
}

# Starts the program in `home` for `step`. Its log lines (standard error) go to `log`, each
# stamped by the program; the files it writes in its folders and the root are noted in `files`;
# its standard output goes to a file as it would to a journal.
start_program() {
  local home="$1" step="$2" root="$3"
  log="$home/stderr-$step.log"
  files="$home/files-$step.log"
  : > "$log"
  : > "$files"
  # The program's folders may not be there yet: made later, they are watched from their parent.
  "$file_events" "$home/Documents" "$home/Documents/Zorvane" "$home/data" "$home/data/Zorvane" \
    "$root" "$root/Zorvane" > "$files" &
  events_pid=$!
  read_clock_offset
  started=$EPOCHREALTIME
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_DOCUMENTS_DIR="$home/Documents" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_MESSAGE_PATTERN='%{time boot} Zorvane[%{category}] %{type}: %{message}' \
    "$program" > "$home/stdout-$step.log" 2> "$log" &
  pid=$!
}

# Runs the command after `deadline` (it prints an instant or nothing) until it prints one, echoed;
# fails when the program ended or `deadline` passed first.
poll_for() {
  local deadline="$1" found
  shift
  while :; do
    found=$("$@")
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    kill -0 "$pid" 2> /dev/null || return 1
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.02
  done
}

# The time of the program's first log line after `since` matching `pattern`, by its own stamp.
line_after() {
  grep -E "^ *[0-9]+\.[0-9]+ .*$1" "$log" |
    awk -v s="$2" -v o="$clock_offset" '$1 + o >= s { printf "%.6f\n", $1 + o; exit }'
}

# When the file `path` was first put in place (written or moved there) after `since`.
file_after() {
  awk -v p="$1" -v s="$2" -v o="$clock_offset" '$3 == p && $1 + o >= s { printf "%.6f\n", $1 + o; exit }' "$files"
}

# The time of the program's first log line after `since` matching `pattern`, waiting until
# `deadline`; empty when it did not come or the program ended.
wait_for_line() { poll_for "$2" line_after "$1" "${3:-0}"; }

# When the file `path` was first put in place after `since`, waiting until `deadline`; empty when
# it was not.
wait_for_file() { poll_for "$2" file_after "$1" "${3:-0}"; }

deadline_in() { awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n + s }'; }

# The program's main window, once it is mapped.
window_of() {
  local deadline="$1" id
  while :; do
    id=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2> /dev/null || return 1
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.01
  done
}

key() { xdotool key --clearmodifiers "$@"; }

peak_megabytes() { awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status" 2> /dev/null; }

# Ends the program as a desktop logout does, then for good.
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2> /dev/null
  local waited=0
  while kill -0 "$pid" 2> /dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  pid=""
  stop_events
}

stop_events() {
  [ -n "$events_pid" ] || return 0
  kill "$events_pid" 2> /dev/null
  wait "$events_pid" 2> /dev/null
  events_pid=""
}

# Reports a step that did not finish and kills the program.
give_up() {
  echo "  TIMEOUT in step $1 (N=$2, run $3): killed process $pid after ${limit}s" | tee -a "$work/results.txt"
  kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  pid=""
  stop_events
}

record() { echo "$1 $2 $3 $4" >> "$work/figures.txt"; } # step N value reference

summary() {
  local step="$1" n="$2" label="$3"
  awk -v s="$step" -v n="$n" -v label="$label" '
    $1 == s && $2 == n { v[++c] = $3; r[c] = $4; q[c] = ($4 > 0 ? $3 / $4 : 0) }
    END {
      if (c == 0) { printf "  %-38s no figures\n", label; exit }
      for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (q[j] < q[i]) { t = q[i]; q[i] = q[j]; q[j] = t }
      for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = (c % 2 ? q[(c + 1) / 2] : (q[c / 2] + q[c / 2 + 1]) / 2)
      mv = (c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2)
      printf "  %-38s ratio min %.2f median %.2f   value min %s median %s max %s  (%d runs)\n", label, q[1], m, v[1], mv, v[c], c
    }' "$work/figures.txt"
}

# --- The screens, as a user meets them in a 1280x800 window ---

# Whether the screen region (x, y, width, height) is mostly cyan: the configuration screen's
# button, or the welcome screen's "INSERT COIN" label above the joypad.
cyan_at() { "$cyan_region" "$1" "$2" "$3" "$4"; }
joypad_shown() { cyan_at 590 464 100 8; }
choose_button_shown() { cyan_at 590 512 60 6; }

# Until `check` holds; false when `deadline` passed or the program ended first. Checks as often as
# it can: the time it notices late is the script's, left out of the figures.
wait_until() {
  local deadline="$1"
  shift
  until "$@"; do
    kill -0 "$pid" 2> /dev/null || return 1
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.01
  done
}

# Clicks the joypad once it shows; false when it did not show before `deadline`. `shown` is when
# the script saw it, `pressed` when it clicked.
press_pad() {
  local window="$1" deadline="$2"
  wait_until "$deadline" joypad_shown || return 1
  shown=$EPOCHREALTIME
  xdotool mousemove --window "$window" 640 520 click 1
  pressed=$EPOCHREALTIME
}

# The newest visible window of the program other than `main`, once there is one.
dialog_of() {
  local main="$1" deadline="$2" id
  while :; do
    id=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -vx "$main" | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2> /dev/null || return 1
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.02
  done
}

# Until the dialog `id` is gone.
dialog_gone() {
  local id="$1" deadline="$2"
  while xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -qx "$id"; do
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && return 1
    sleep 0.02
  done
}

# Pings the window while `action` runs and for `settle` seconds after it; records the longest
# wait as step `name` against 16 ms, and the most processor time of the program's main thread
# in one wait as `name`_busy.
pinged() {
  local name="$1" n="$2" window="$3" settle="$4"
  shift 4
  "$window_ping" "$window" "$pid" > "$work/ping" &
  local pinger=$!
  sleep 0.05
  "$@"
  local status=$?
  sleep "$settle"
  kill -INT "$pinger" 2> /dev/null
  wait "$pinger" 2> /dev/null
  [ "$status" -eq 0 ] || return "$status"
  local longest busy
  longest=$(awk '$1 == "longest" { print $2 }' "$work/ping")
  busy=$(awk '$1 == "longest" { print $4 }' "$work/ping")
  [ -n "$longest" ] || return 0
  cp "$work/ping" "$work/ping-$name-$n-$run"
  record "$name" "$n" "$longest" 16
  record "${name}_busy" "$n" "$busy" 16
  echo "    $name: longest turn $longest ms ($busy ms busy), $(awk '$1 == "longest" { print $6 }' "$work/ping") over 16 ms"
}

# --- One run: three starts in a new home ---

run_once() {
  local n="$1" run="$2" root="$3" home="$work/home-$n-$run"
  local deadline window dialog box confirmed t reference scan_end ready shown pressed
  rm -rf "$home"
  new_home "$home" "$root"
  # A new root: without the portable copy of the library an earlier run saved into it, which a
  # first start would take over.
  rm -rf "$root/Zorvane"
  local library="$home/Documents/Zorvane/Library.json"
  local manifest="$home/data/Zorvane/LibraryCache.json"
  local portable="$root/Zorvane/Library.json"

  # a) The first start: the configuration screen, the folder picker, the import question.
  reference=$(timed "find '$root' -type f -not -path '$root/Thumbs/*' -print0 | xargs -0 sha1sum")
  local reference_cpu confirmed_cpu
  reference_cpu=$(cat "$work/reference_cpu")
  start_program "$home" a "$root"
  deadline=$(deadline_in "$limit")
  window=$(window_of "$deadline") || { give_up a "$n" "$run"; return; }
  # The configuration screen's button has the focus once it shows: the space bar presses it.
  # A press the window takes before it is ready is lost: pressed again until the picker shows.
  wait_until "$deadline" choose_button_shown || { give_up a "$n" "$run"; return; }
  ready=$EPOCHREALTIME
  until dialog=$(dialog_of "$window" "$(deadline_in 0.5)"); do
    kill -0 "$pid" 2> /dev/null || { give_up a "$n" "$run"; return; }
    awk -v d="$deadline" -v n="$(now)" 'BEGIN { exit !(n > d) }' && { give_up a "$n" "$run"; return; }
    xdotool windowfocus --sync "$window"
    key space
  done
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 2 "$root"
  key Return
  dialog_gone "$dialog" "$deadline" || { give_up a "$n" "$run"; return; }
  # The ROMs are counted, then the import is confirmed.
  box=$(dialog_of "$window" "$deadline") || { give_up a "$n" "$run"; return; }
  xdotool windowfocus --sync "$box"
  key Return
  confirmed=$EPOCHREALTIME
  confirmed_cpu=$(cpu_seconds)
  scan_end=$(wait_for_line 'merged again' "$deadline" "$confirmed") || { give_up a "$n" "$run"; return; }
  local scan_cpu walked hashed
  scan_cpu=$(awk -v a="$confirmed_cpu" -v b="$(cpu_seconds)" 'BEGIN { printf "%.2f", b - a }')
  walked=$(wait_for_line 'info:   Trovati [0-9]+ file\. ' 0 "$confirmed") || walked=$confirmed
  hashed=$(wait_for_line 'Using structured library at' 0 "$confirmed") || hashed=$walked
  # Kept even when the games then do not show within the minute.
  record scan "$n" "$(seconds_since "$confirmed" "$scan_end")" "$reference"
  record scan_cpu "$n" "$scan_cpu" "$reference_cpu"
  record a_walk "$n" "$(seconds_since "$confirmed" "$walked")" "$reference"
  record a_hash "$n" "$(seconds_since "$walked" "$hashed")" "$reference"
  record a_merge "$n" "$(seconds_since "$hashed" "$scan_end")" "$reference"
  # Everything the first scan writes is on disk once the library, the manifest and the portable
  # copy are.
  local saved indexed copied written
  saved=$(wait_for_file "$library" "$deadline" "$confirmed") || { give_up a "$n" "$run"; return; }
  indexed=$(wait_for_file "$manifest" "$deadline" "$confirmed") || { give_up a "$n" "$run"; return; }
  copied=$(wait_for_file "$portable" "$deadline" "$confirmed") || { give_up a "$n" "$run"; return; }
  written=$(later_of "$(later_of "$saved" "$indexed")" "$copied")
  record a_saved "$n" "$(seconds_since "$scan_end" "$saved")" "$reference"
  record a_manifest "$n" "$(seconds_since "$scan_end" "$indexed")" "$reference"
  record a_portable "$n" "$(seconds_since "$saved" "$copied")" "$reference"
  record a_written "$n" "$(seconds_since "$confirmed" "$written")" "$reference"
  press_pad "$window" "$deadline" || { give_up a "$n" "$run"; return; }
  t=$(wait_for_line 'Games on screen:' "$deadline" "$pressed") || { give_up a "$n" "$run"; return; }
  # The program's own time: to its configuration screen, from the confirmation until the pad
  # shows, and from the press to the games; the script's time between is left out.
  local own harness
  own=$(sum "$(seconds_since "$started" "$ready")" "$(seconds_since "$confirmed" "$shown")" \
    "$(seconds_since "$pressed" "$t")")
  harness=$(sum "$(seconds_since "$ready" "$confirmed")" "$(seconds_since "$shown" "$pressed")")
  record a "$n" "$own" "$reference"
  record a_startup "$n" "$(seconds_since "$started" "$ready")" "$reference"
  record a_harness "$n" "$harness" "$reference"
  echo "  run $run a) games on screen after $own s of the program's own time ($harness s the script's), scan $(seconds_since "$confirmed" "$scan_end") s ($scan_cpu processor s), all on disk $(seconds_since "$confirmed" "$written") s; xargs sha1sum $reference s ($reference_cpu processor s)"
  record a_peak "$n" "$(peak_megabytes)" "$target_memory"
  echo "  run $run a) peak $(peak_megabytes) MB"
  stop_program

  # b) The second start, nothing changed; e) entering the library and moving in it, pinged;
  # d) the memory once the list is scrolled.
  reference=$(timed "cat '$library' > /dev/null; find '$root' -type f > /dev/null")
  start_program "$home" b "$root"
  deadline=$(deadline_in "$limit")
  window=$(window_of "$deadline") || { give_up b "$n" "$run"; return; }
  local welcome_peak rows loaded seen
  wait_until "$deadline" joypad_shown || { give_up b "$n" "$run"; return; }
  # The pad could be pressed from here: the pinger's start before the press is the script's time.
  seen=$EPOCHREALTIME
  welcome_peak=$(peak_megabytes)
  pinged enter "$n" "$window" 1.5 press_pad "$window" "$deadline" || { give_up b "$n" "$run"; return; }
  t=$(wait_for_line 'Games on screen:' "$deadline" "$pressed") || { give_up b "$n" "$run"; return; }
  loaded=$(wait_for_line 'Library loaded:' "$deadline") || loaded=$t
  own=$(sum "$(seconds_since "$started" "$seen")" "$(seconds_since "$pressed" "$t")")
  record b "$n" "$own" "$reference"
  # The two parts a user can wait for: the load from the spawn, and the games after the press
  # (the pad can be pressed only once the welcome screen shows it; the press waits 300 ms).
  record b_loaded "$n" "$(seconds_since "$started" "$loaded")" "$reference"
  record b_pressed "$n" "$(seconds_since "$pressed" "$t")" "$reference"
  record b_harness "$n" "$(seconds_since "$seen" "$pressed")" "$reference"
  echo "  run $run b) games on screen after $own s of the program's own time (loaded $(seconds_since "$started" "$loaded") s, $(seconds_since "$pressed" "$t") s after the press); cat + find $reference s"
  rows=$(grep -m1 'Games on screen:' "$log" | sed -E 's/.*Games on screen: ([0-9]+) rows.*/\1/')
  # The systems have the focus first; Right goes to the games. A system with fewer rows than
  # wanted is scrolled to its end, then the next one.
  xdotool windowfocus --sync "$window"
  key Right
  scroll() {
    local left=$scroll_rows step
    while [ "$left" -gt 0 ] && kill -0 "$pid" 2> /dev/null; do
      step=$((rows > 1 && rows - 1 < left ? rows - 1 : left))
      [ "$step" -gt 0 ] || step=$left
      xdotool key --delay 4 $(printf 'Down %.0s' $(seq 1 "$step"))
      left=$((left - step))
      [ "$left" -gt 0 ] && key Left Down Right
    done
    return 0
  }
  scroll
  sleep 1 # thumbnails of the last rows
  record d "$n" "$(peak_megabytes)" "$welcome_peak"
  echo "  run $run d) peak $(peak_megabytes) MB after $scroll_rows rows; $welcome_peak MB at the welcome screen"
  # Moving as a held key repeats (30 a second), up then down, and page by page.
  pinged scroll "$n" "$window" 0.5 xdotool key --delay 33 $(printf 'Up %.0s' $(seq 1 60)) $(printf 'Down %.0s' $(seq 1 60))
  pinged page_down "$n" "$window" 0.5 xdotool key --delay 100 $(printf 'Page_Down %.0s' $(seq 1 20))
  # The search: opened with its shortcut, a letter at a time as a user types.
  key ctrl+f
  sleep 0.5
  pinged search "$n" "$window" 0.5 xdotool type --delay 120 "super game"
  key Escape
  stop_program

  # c) One ROM more: the start rescans in the background and saves the library.
  local added
  added=$("$generator" "$root" --add $((n + 2)))
  local name
  name=$(basename "$added")
  name=${name%%.*}
  reference=$(timed "find '$root' -type f > /dev/null")
  start_program "$home" c "$root"
  deadline=$(deadline_in "$limit")
  if saved=$(wait_for_file "$library" "$deadline" "$started") && grep -qF "$name" "$library"; then
    loaded=$(wait_for_line 'Library loaded:' 0) || loaded=$started
    record c "$n" "$(seconds_since "$started" "$saved")" "$reference"
    record c_loaded "$n" "$(seconds_since "$started" "$loaded")" "$reference"
    record c_after_load "$n" "$(seconds_since "$loaded" "$saved")" "$reference"
    echo "  run $run c) rescan saved $(seconds_since "$started" "$saved") s ($(seconds_since "$loaded" "$saved") s after the load); find $reference s; peak $(peak_megabytes) MB"
    record c_peak "$n" "$(peak_megabytes)" "$target_memory"
    stop_program
  else
    give_up c "$n" "$run"
  fi
  rm -f "$added"
}

# --- The groups ---

: > "$work/figures.txt"
: > "$work/results.txt"
for n in $sizes; do
  root="$work/roms-$n"
  echo "== N=$n: writing the tree"
  "$generator" "$root" "$n" --thumbs || { echo "RealProgramBench: the tree could not be written" >&2; exit 1; }
  load_before=$(load_average)
  target_memory=$([ "$n" -le 50000 ] && echo 300 || echo 500)
  for run in $(seq 1 "$runs"); do
    run_once "$n" "$run" "$root"
  done
  load_after=$(load_average)
  {
    echo "== N=$n, $runs runs, load average before: $load_before, after: $load_after"
    summary a "$n" "a) first start to games on screen"
    summary a_startup "$n" "   spawn to configuration screen"
    summary scan "$n" "   first scan (target ratio <= 2)"
    summary a_walk "$n" "     walk (confirmation to files found)"
    summary a_hash "$n" "     hashing and reading"
    summary a_merge "$n" "     merge"
    summary scan_cpu "$n" "   first scan, processor seconds"
    summary a_saved "$n" "   scan end to library written"
    summary a_manifest "$n" "   scan end to manifest written"
    summary a_portable "$n" "   library to portable copy written"
    summary a_written "$n" "   import confirmed to all on disk"
    summary a_harness "$n" "   the script's own time (left out)"
    summary b "$n" "b) second start to games on screen"
    summary b_loaded "$n" "   spawn to library loaded"
    summary b_pressed "$n" "   pad press to games (300 ms pause)"
    summary b_harness "$n" "   the script's own time (left out)"
    summary c "$n" "c) start after one ROM added, saved"
    summary c_loaded "$n" "   spawn to library loaded"
    summary c_after_load "$n" "   library loaded to save on disk"
    summary d "$n" "d) peak MB / welcome peak (<$target_memory MB)"
    summary a_peak "$n" "   peak MB of a) / $target_memory MB"
    summary c_peak "$n" "   peak MB of c) / $target_memory MB"
    summary enter "$n" "e) entering the library, ms / 16"
    summary enter_busy "$n" "   main thread busy, ms / 16"
    summary scroll "$n" "   scrolling with Down, ms / 16"
    summary page_down "$n" "   Page_Down, ms / 16"
    summary search "$n" "   search typing, ms / 16"
  } | tee -a "$work/results.txt"
  [ -n "${REAL_BENCH_KEEP:-}" ] || rm -rf "$root"
done
echo "== Figures (step N value reference) in $work/figures.txt"
cat "$work/figures.txt"

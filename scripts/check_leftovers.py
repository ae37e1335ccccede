#!/usr/bin/env python3
"""Fails a test run that leaves a process behind.

Every test program marks itself and all it starts with ZORVANE_TEST_BINARY_DIR, the folder of
the test programs of its build tree. `start STAMP` notes when the run began; `check STAMP DIR`
then lists the processes that carry DIR as that mark and began after the note, waits a little for
them to end, and kills and names those still running. Processes of other build trees (other
runs on the same machine) carry another folder and are never touched.
"""
import os
import signal
import sys
import time

MARK = b"ZORVANE_TEST_BINARY_DIR="
# How long processes ending with their test may take to go.
GRACE_SECONDS = 10


def start_ticks(pid):
    """When the process began, in clock ticks since boot; None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
    except OSError:
        return None
    # Field 22 of the file; the split above starts at field 3.
    return int(fields[19])


def is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return stat.read().rsplit(b")", 1)[1].split()[0] == b"Z"
    except OSError:
        return True


def marked(pid, tree):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            return MARK + tree in environ.read().split(b"\0")
    except OSError:
        return False


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def leftovers(tree, since, own):
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in own:
            continue
        pid = int(name)
        began = start_ticks(pid)
        if began is None or began < since or is_zombie(pid) or not marked(pid, tree):
            continue
        found.append(pid)
    return found


def own_line():
    """This process and its parents: never leftovers."""
    pids = set()
    pid = os.getpid()
    while pid > 1:
        pids.add(pid)
        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                pid = int(stat.read().rsplit(b")", 1)[1].split()[1])
        except OSError:
            break
    return pids


def main(argv):
    if len(argv) == 3 and argv[1] == "start":
        with open(argv[2], "w") as stamp:
            stamp.write(str(start_ticks(os.getpid())))
        return 0
    if len(argv) != 4 or argv[1] != "check":
        print("usage: check_leftovers.py start STAMP | check STAMP DIR", file=sys.stderr)
        return 2
    try:
        with open(argv[2]) as stamp:
            since = int(stamp.read())
    except (OSError, ValueError):
        since = 0
    tree = os.fsencode(os.path.realpath(argv[3]))
    own = own_line()
    deadline = time.monotonic() + GRACE_SECONDS
    found = leftovers(tree, since, own)
    while found and time.monotonic() < deadline:
        time.sleep(0.1)
        found = leftovers(tree, since, own)
    if not found:
        print("No process of this run is left.")
        return 0
    print(f"{len(found)} process(es) started by this run's tests are still running:")
    for pid in found:
        print(f"  {pid}: {command_line(pid)}")
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

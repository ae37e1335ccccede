#!/usr/bin/env python3
"""Fails when a file under src/ spreads work over a thread pool and waits for it other than
through platform/ParallelRun, the runner that cannot wait on a pool from its own threads.

Usage: check_parallel.py SRC_DIR
"""
import pathlib
import re
import sys

FORBIDDEN = re.compile(
    r"QtConcurrent::(blocking\w+|map|mapped|mappedReduced|filter|filtered|filteredReduced)\b"
    r"|#\s*include\s*<QtConcurrent/QtConcurrent(Map|Filter)>"
)


def violations(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if FORBIDDEN.search(line):
                yield f"{path}:{number}: use ParallelRun instead: {line.strip()}"


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(violations(pathlib.Path(argv[1])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails when a file under src/ spreads work over a thread pool and waits for it other than
through platform/ParallelRun, the runner that cannot wait on a pool from its own threads, or
holds a lock while it runs work side by side.

A first line only: it reads text. The program itself refuses, in debug builds, a task that waits
on its own pool (platform/ParallelPool).

Usage: check_parallel.py SRC_DIR
"""
import pathlib
import re
import sys

FORBIDDEN = re.compile(
    r"QtConcurrent::(blocking\w+|map|mapped|mappedReduced|filter|filtered|filteredReduced)\b"
    r"|#\s*include\s*<QtConcurrent/QtConcurrent(Map|Filter)>"
)
# Names of QtConcurrent used without the prefix would pass the line above unseen.
UNQUALIFIED = re.compile(r"\busing\s+(namespace\s+)?QtConcurrent\b|\bnamespace\s+\w+\s*=\s*QtConcurrent\b")
# A future made by QtConcurrent::run, by the name it is kept under.
RUN_INTO = re.compile(r"\b(\w+)\s*(?:=|\(|\{)\s*QtConcurrent::run\b")
RUN = re.compile(r"\bQtConcurrent::run\s*\(")
WAIT = r"\s*(?:\.|->)\s*waitForFinished\s*\("
# Braces, lock guards and their unlock() and lock() or relock(), and runs of work side by side, in text order.
TOKEN = re.compile(
    r"(?P<open>\{)|(?P<close>\})"
    r"|\b(?:std::)?(?:lock_guard|unique_lock|scoped_lock|shared_lock|QMutexLocker|QReadLocker|QWriteLocker)"
    r"\b(?:\s*<[^<>;]*>)?\s+(?P<guard>\w+)\s*(?=[({])"
    r"|\b(?P<unlock>\w+)\s*\.\s*unlock\s*\("
    r"|\b(?P<relock>\w+)\s*\.\s*(?:re)?lock\s*\("
    r"|(?P<call>\b(?:ParallelRun|ParallelBlocks)::\w+\s*\()"
)


def code_only(text):
    """`text` with comments and the insides of string and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing_paren(code, open_at):
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return len(code)


def waits_on_run(code):
    """Offsets of waits for a future of QtConcurrent::run: the future waited on at once, or by its
    name later in the file."""
    for run in RUN.finditer(code):
        end = closing_paren(code, run.end() - 1)
        wait = re.match(WAIT, code[end + 1 :])
        if wait:
            yield end + 1
    for made in RUN_INTO.finditer(code):
        name = made.group(1)
        for wait in re.finditer(r"\b" + re.escape(name) + WAIT, code[made.end() :]):
            yield made.end() + wait.start()


def locked_side_by_side(code):
    """Offsets of ParallelRun or ParallelBlocks calls made while a lock guard of an enclosing
    block holds its lock."""
    held = {}  # guard name -> [brace depth of its block, holding]
    depth = 0
    for token in TOKEN.finditer(code):
        if token["open"]:
            depth += 1
        elif token["close"]:
            depth -= 1
            held = {name: guard for name, guard in held.items() if guard[0] <= depth}
        elif token["guard"]:
            held[token["guard"]] = [depth, True]
        elif token["unlock"] in held:
            held[token["unlock"]][1] = False
        elif token["relock"] in held:
            held[token["relock"]][1] = True
        elif token["call"] and any(holding for _, holding in held.values()):
            yield token.start()


def violations(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            if FORBIDDEN.search(line):
                yield f"{path}:{number}: use ParallelRun instead: {line.strip()}"
        code = code_only(text)
        lines = text.splitlines()

        def at(offset, why):
            number = code.count("\n", 0, offset) + 1
            return f"{path}:{number}: {why}: {lines[number - 1].strip()}"

        for found in UNQUALIFIED.finditer(code):
            yield at(found.start(), "name QtConcurrent's calls in full, so that this check sees them")
        for offset in sorted(set(waits_on_run(code))):
            yield at(offset, "a blocking wait for QtConcurrent::run, maybe on a thread of its pool; "
                     "use ParallelRun or await it")
        for offset in locked_side_by_side(code):
            yield at(offset, "work run side by side while a lock is held; its items may wait for it")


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

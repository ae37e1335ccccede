#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

Usage: check_layers.py SRC_DIR RANK [RANK ...]
Each RANK is one layer folder, or several separated by blanks when they share a rank
(a layer may include its own folder and the folders of lower ranks only).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def ranks_of(args):
    ranks = {}
    for rank, folders in enumerate(args):
        for folder in folders.split():
            ranks[folder] = rank
    return ranks


def violations(src, ranks):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ranks:
            yield f"{path}: folder '{layer}' has no layer"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target not in ranks or target == layer:
                continue
            if ranks[target] >= ranks[layer]:
                yield f"{path}:{number}: {layer} includes {target}, which is not below it"


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(violations(pathlib.Path(argv[1]), ranks_of(argv[2:])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

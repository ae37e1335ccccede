#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a higher layer.

Usage: check_layers.py SRC_DIR RANK [RANK ...] [--in LAYER RANK [RANK ...]] ...
Each RANK is one layer folder, or several separated by blanks when they share a rank
(a layer may include its own folder and the folders of lower ranks only).
"--in LAYER" gives the order of that layer's sub-folders the same way; the files directly in
the layer's folder sit below all of its sub-folders.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/(?:([^"/]+)/)?')


def ranks_of(args):
    ranks = {}
    for rank, folders in enumerate(args):
        for folder in folders.split():
            ranks[folder] = rank
    return ranks


def parse(args):
    """The layer ranks and, per layer given with --in, the ranks of its sub-folders."""
    groups = [[]]
    for arg in args:
        if arg == "--in":
            groups.append([])
        else:
            groups[-1].append(arg)
    layers = ranks_of(groups[0])
    inner = {group[0]: ranks_of(group[1:]) for group in groups[1:] if group}
    return layers, inner


def rank_in(sub_ranks, folder):
    """A sub-folder's rank; the layer's own files (folder None) rank below every sub-folder."""
    return -1 if folder is None else sub_ranks.get(folder)


def violations(src, ranks, inner=None):
    inner = inner or {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        parts = path.relative_to(src).parts
        layer = parts[0]
        if layer not in ranks:
            yield f"{path}: folder '{layer}' has no layer"
            continue
        sub_ranks = inner.get(layer)
        sub = parts[1] if len(parts) > 2 else None
        if sub_ranks is not None and sub is not None and sub not in sub_ranks:
            yield f"{path}: folder '{layer}/{sub}' has no place in {layer}'s order"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target, target_sub = match.group(1), match.group(2)
            if target not in ranks:
                continue
            if target != layer:
                if ranks[target] >= ranks[layer]:
                    yield f"{path}:{number}: {layer} includes {target}, which is not below it"
                continue
            if sub_ranks is None or target_sub == sub:
                continue
            own, other = rank_in(sub_ranks, sub), rank_in(sub_ranks, target_sub)
            if other is None or other >= own:
                yield (f"{path}:{number}: {layer}/{sub or ''} includes {layer}/{target_sub}, "
                       "which is not below it")


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    ranks, inner = parse(argv[2:])
    found = list(violations(pathlib.Path(argv[1]), ranks, inner))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

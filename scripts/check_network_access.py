#!/usr/bin/env python3
"""Fails when a file outside the HTTP transfer names Qt's network access classes: every HTTP
exchange goes through platform/HttpTransfer, with its own session, request and error types.

Usage: check_network_access.py ROOT_DIR FOLDER [FOLDER ...]
Reads the .h and .cpp files under each FOLDER of ROOT_DIR; the transfer's own files
(src/platform/HttpTransfer*, src/platform/CurlSession*) may name them.
"""
import pathlib
import re
import sys

# Caseless, so that the lower-case headers (<qnetworkreply.h>) count too.
ACCESS = re.compile(
    r"\b(QNetworkAccessManager|QNetworkRequest|QNetworkReply|QNetworkCookie\w*|QNetworkDiskCache"
    r"|QAbstractNetworkCache|QNetworkCacheMetaData|QHttpMultiPart|QHttpPart|QHttp[12]Configuration"
    r"|QHstsPolicy|QNetworkRequestFactory|QRestAccessManager|QRestReply|QtNetwork/QtNetwork"
    r"|QtNetwork(?=>))\b",
    re.IGNORECASE,
)
TRANSFER = re.compile(r"^src/platform/(HttpTransfer|CurlSession)[^/]*$")


def violations(root, folders):
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            relative = path.relative_to(root).as_posix()
            if path.suffix not in (".h", ".cpp") or TRANSFER.match(relative):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                for match in ACCESS.finditer(line):
                    yield f"{relative}:{number}: names {match.group(1)} outside the HTTP transfer"


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(violations(pathlib.Path(argv[1]), argv[2:]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

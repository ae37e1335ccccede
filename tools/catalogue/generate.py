#!/usr/bin/env python3
"""Rewrites the bundled metadata catalogue from the free game lists that Debian ships.

Consoles and computers come from the software lists of the mame-data package, whose
every list must carry the "license:CC0-1.0" mark; the arcade file comes from
`mame -listxml` of the mame package (a developer-only step: that package is large).
The output is deterministic: sorted keys, one entry per line.

    python3 tools/catalogue/generate.py --out resources/Metadata

Standard library only.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field
from pathlib import Path

DEFAULT_HASH_DIR = Path("/usr/share/games/mame/hash")
DEFAULT_SOURCES = Path(__file__).resolve().parent / "SOURCES.md"
CC0_MARK = "license:CC0-1.0"

# The catalogue files in the application's load order, each with the software lists it is
# made of (read in this order, which breaks ties between entries of equal rank).
SOFTWARE_LISTS = {
    "3DO": [],
    "amiga": ["amigaocs_flop", "amigaecs_flop", "amigaaga_flop", "amiga_flop"],
    "arcade": None,
    "dreamcast": ["dc"],
    "game-boy": ["gameboy"],
    "game-boy-advance": ["gba"],
    "jaguar": ["jaguar"],
    "megadrive": ["megadriv"],
    "neo-geo": ["neogeo"],
    "neo-geo-cd": ["neocd"],
    "pc-engine": ["pce", "tg16"],
    "pc-enginecd": ["pcecd"],
    "psx": ["psx"],
    "saturn": ["saturn"],
    "sega32x": ["32x"],
    "segacd": ["segacd", "megacd", "megacdj"],
    "snes": ["snes"],
    "nes": ["nes"],
    "famicom": ["famicom_flop"],
    "mastersystem": ["sms"],
    "n64": ["n64"],
    "gameboycolor": ["gbcolor"],
}

# Files keyed by the software name (the ROM set name) instead of the cleaned title.
SET_NAME_KEYED = {"neo-geo"}
ARCADE = "arcade"

LICENCE_MAME = "BSD-3-clause (some source files GPL-2+), from the package's debian/copyright"

# Same pattern as the application's stripped form of a title.
_TAGS = re.compile(r"\s*[\(\[][\s\S]*?[\)\]]")
_BLANKS = re.compile(r"\s+")
_YEAR = re.compile(r"\d{4}")
_LEADING_YEAR = re.compile(r"(19|20)\d\d")
_COMPACT_DATE = re.compile(r"(?<![\w?])(\d{4})(\d{2}|xx|\?\?)(\d{2}|xx|\?\?)(?![\w?])")


class GeneratorError(Exception):
    """A source that cannot be used; the generator stops without writing anything."""


@dataclass
class Record:
    """One game of a source list, the fields the catalogue uses."""

    name: str
    description: str
    cloneof: str = ""
    year: str = ""
    publisher: str = ""
    info: dict = field(default_factory=dict)
    order: int = 0


def clean_title(description):
    """The description without its bracketed region, revision and other tags."""
    return _BLANKS.sub(" ", _TAGS.sub("", description)).strip()


def title_names(description):
    """The cleaned names of a description; "A (USA) ~ B (Japan)" names one game twice."""
    names = []
    for part in description.split(" ~ "):
        name = clean_title(part)
        if name and name not in names:
            names.append(name)
    return names


def four_digit_year(text):
    """The year as a number when it is exactly four digits ("198?" is not)."""
    text = (text or "").strip()
    return int(text) if _YEAR.fullmatch(text) else None


def release_date(text):
    """A release text that starts with a year, compact dates written as 1991-06-23."""
    text = (text or "").strip()
    if not _LEADING_YEAR.match(text):
        return None

    def iso(match):
        year, month, day = match.groups()
        if not month.isdigit():
            return year
        return f"{year}-{month}" if not day.isdigit() else f"{year}-{month}-{day}"

    return _COMPACT_DATE.sub(iso, text)


def known_name(text):
    """A publisher or maker; one in angle brackets ("<unknown>", "<pirate>") names nobody."""
    text = (text or "").strip()
    if not text or (text.startswith("<") and text.endswith(">")):
        return None
    return text


def has_cc0_mark(path):
    """Whether a comment before the list's root element carries the CC0 mark."""
    with open(path, encoding="utf-8") as handle:
        head = handle.read(65536)
    root = head.find("<softwarelist")
    if root < 0:
        return False
    return any(CC0_MARK in comment for comment in re.findall(r"<!--(.*?)-->", head[:root], re.S))


def read_software_list(path):
    """The games of one software list; refuses a list without the CC0 mark."""
    if not has_cc0_mark(path):
        raise GeneratorError(f"{path}: no '{CC0_MARK}' mark; refusing to use this list")
    records = []
    try:
        for _, element in ET.iterparse(path, events=("end",)):
            if element.tag != "software":
                continue
            info = {}
            for item in element.findall("info"):
                info.setdefault(item.get("name"), item.get("value", ""))
            records.append(
                Record(
                    name=element.get("name", ""),
                    cloneof=element.get("cloneof", ""),
                    description=element.findtext("description", ""),
                    year=element.findtext("year", ""),
                    publisher=element.findtext("publisher", ""),
                    info=info,
                    order=len(records),
                )
            )
            element.clear()
    except ET.ParseError as error:
        raise GeneratorError(f"{path}: {error}") from error
    return records


def is_arcade_machine(element):
    """A coin-operated machine: not a BIOS, device or mechanical set, and with a coin input."""
    for flag in ("isbios", "isdevice", "ismechanical"):
        if element.get(flag) == "yes":
            return False
    if element.get("runnable") == "no":
        return False
    coins = element.find("input")
    coins = coins.get("coins", "") if coins is not None else ""
    return coins.isdigit() and int(coins) > 0


def read_machines(source):
    """The arcade machines of a `mame -listxml` document (a path or a binary stream)."""
    records = []
    try:
        context = ET.iterparse(source, events=("end",))
        for _, element in context:
            if element.tag != "machine":
                continue
            if is_arcade_machine(element):
                records.append(
                    Record(
                        name=element.get("name", ""),
                        cloneof=element.get("cloneof", ""),
                        description=element.findtext("description", ""),
                        year=element.findtext("year", ""),
                        publisher=element.findtext("manufacturer", ""),
                        order=len(records),
                    )
                )
            element.clear()
    except ET.ParseError as error:
        raise GeneratorError(f"machine list: {error}") from error
    return records


def game_entry(record, title):
    """The catalogue entry of a software list game."""
    entry = {"title": title}
    alt_title = record.info.get("alt_title", "").strip()
    if alt_title:
        entry["originalTitle"] = alt_title
    year = four_digit_year(record.year)
    if year is not None:
        entry["year"] = year
    released = release_date(record.info.get("release"))
    if released:
        entry["releaseDate"] = released
    publisher = known_name(record.publisher)
    if publisher:
        entry["publisher"] = publisher
    developer = known_name(record.info.get("developer"))
    if developer:
        entry["developer"] = developer
    return entry


def machine_entry(record):
    """The catalogue entry of an arcade machine: the maker is developer and publisher."""
    entry = {"title": clean_title(record.description) or record.description}
    year = four_digit_year(record.year)
    if year is not None:
        entry["year"] = year
    maker = known_name(record.publisher)
    if maker:
        entry["developer"] = maker
        entry["publisher"] = maker
    return entry


def rank(record, list_index):
    """Which of two records that share a key wins: earliest four-digit year, parent, list order."""
    year = four_digit_year(record.year)
    return (year is None, year or 0, bool(record.cloneof), list_index, record.order)


def build_entries(candidates):
    """Key -> entry from (key, record, list index, entry) candidates; the best rank wins."""
    best = {}
    for key, record, list_index, entry in candidates:
        if not key:
            continue
        position = rank(record, list_index)
        if key not in best or position < best[key][0]:
            best[key] = (position, entry)
    return {key: best[key][1] for key in sorted(best)}


def software_entries(catalogue, lists):
    """The entries of one catalogue file from its software lists (list name -> records)."""
    candidates = []
    for list_index, list_name in enumerate(SOFTWARE_LISTS[catalogue]):
        for record in lists[list_name]:
            names = title_names(record.description)
            if catalogue in SET_NAME_KEYED:
                title = names[0] if names else record.name
                candidates.append((record.name, record, list_index, game_entry(record, title)))
                continue
            for name in names:
                candidates.append((name.lower(), record, list_index, game_entry(record, name)))
    return build_entries(candidates)


def machine_entries(machines):
    """The arcade file: every machine under its set name; clones keep their own entry."""
    return build_entries((m.name, m, 0, machine_entry(m)) for m in machines)


def catalogue_text(version, entries):
    """Compact JSON, one entry per line, keys sorted."""

    def compact(value):
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True)

    lines = [compact(key) + ":" + compact(entries[key]) for key in sorted(entries)]
    body = ",\n".join(lines)
    head = "{" + compact("version") + ":" + compact(version) + ",\n" + compact("games") + ":{\n"
    return head + body + ("\n" if body else "") + "}}\n"


def shared_keys(catalogues):
    """Keys that occur in more than one file, with the files in load order."""
    files_of_key = {}
    for name in SOFTWARE_LISTS:
        for key in catalogues.get(name, {}):
            files_of_key.setdefault(key, []).append(name)
    return {key: files for key, files in files_of_key.items() if len(files) > 1}


def package_version(package):
    """The installed version of a Debian package."""
    try:
        result = subprocess.run(
            ["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True, check=False
        )
    except OSError as error:
        raise GeneratorError(f"cannot ask dpkg-query for {package}: {error}") from error
    version = result.stdout.strip()
    if result.returncode != 0 or not version:
        raise GeneratorError(f"package {package} is not installed (apt-get install {package})")
    return version


def listxml_machines(listxml, mame):
    """Arcade machines from a saved listxml file, or from running the mame binary."""
    if listxml:
        return read_machines(str(listxml))
    binary = mame or shutil.which("mame") or "/usr/games/mame"
    if not os.access(binary, os.X_OK):
        raise GeneratorError("no mame binary: apt-get install mame, or pass --listxml")
    process = subprocess.Popen([binary, "-listxml"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        machines = read_machines(process.stdout)
    finally:
        process.stdout.close()
        status = process.wait()
    if status != 0:
        raise GeneratorError(f"{binary} -listxml exited with status {status}")
    return machines


def sources_text(catalogues, data_version, mame_version, shared):
    """SOURCES.md: where each file came from, its licence, the shared keys, how to regenerate."""
    lines = [
        "# Sources of the metadata catalogue",
        "",
        "The files in `resources/Metadata` are generated; do not edit them by hand. Regenerate with",
        "",
        "    apt-get install -y mame-data mame",
        "    python3 tools/catalogue/generate.py --out resources/Metadata",
        "",
        "`--listxml FILE` reads a saved `mame -listxml` instead of running mame; the mame package",
        "is needed only for the arcade file.",
        "",
        "| file | source | package and version | licence | entries |",
        "|---|---|---|---|---|",
    ]
    for name in SOFTWARE_LISTS:
        lists = SOFTWARE_LISTS[name]
        if lists is None:
            source = "`mame -listxml` (machines with a coin input; no BIOS, device or mechanical sets)"
            package, licence = f"mame {mame_version}", LICENCE_MAME
        elif not lists:
            source = "none (no software list exists)"
            package, licence = f"mame-data {data_version}", "-"
        else:
            source = ", ".join(f"`hash/{list_name}.xml`" for list_name in lists)
            package, licence = f"mame-data {data_version}", "CC0-1.0 (marked in each list)"
        lines.append(f"| {name}.json | {source} | {package} | {licence} | {len(catalogues[name])} |")
    warnings = sum(len(files) - 1 for files in shared.values())
    lines += [
        "",
        "Keys: the software name for neo-geo and arcade (the ROM set name); for the other files the",
        "title without its bracketed tags, lower-cased, and a description \"A (USA) ~ B (Japan)\" gives",
        "both names. Where two games share a key, the earliest four-digit year wins, then the parent",
        "set, then list order.",
        "",
        "Fields: `title` (the description without its bracketed tags), `originalTitle` (an",
        "\"alt_title\" info), `year` (only four digits), `releaseDate` (a \"release\" info that starts",
        "with a year, compact dates written 1991-06-23), `publisher` (none in angle brackets, such as",
        "\"<unknown>\"), `developer` (a \"developer\" info). Arcade: the manufacturer is developer and",
        "publisher.",
        "",
        f"Keys in more than one file: {len(shared)} (the loader logs {warnings} duplicate-key warnings",
        "at every start; the later file in the load order wins).",
        "",
    ]
    return "\n".join(lines)


def generate(out, hash_dir, machines, data_version, mame_version, sources=None):
    """Writes the 22 files into `out` (and SOURCES.md when given); returns file -> entries."""
    lists = {}
    for catalogue, names in SOFTWARE_LISTS.items():
        for list_name in names or []:
            if list_name not in lists:
                path = Path(hash_dir) / f"{list_name}.xml"
                if not path.is_file():
                    raise GeneratorError(f"{path}: software list not found (apt-get install mame-data)")
                lists[list_name] = read_software_list(path)

    catalogues = {}
    for catalogue, names in SOFTWARE_LISTS.items():
        if names is None:
            catalogues[catalogue] = machine_entries(machines)
        else:
            catalogues[catalogue] = software_entries(catalogue, lists)

    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for catalogue, entries in catalogues.items():
        version = mame_version if catalogue == ARCADE else data_version
        (out / f"{catalogue}.json").write_text(catalogue_text(version, entries), encoding="utf-8")
    shared = shared_keys(catalogues)
    if sources:
        text = sources_text(catalogues, data_version, mame_version, shared)
        Path(sources).write_text(text, encoding="utf-8")
    return catalogues


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=Path, help="folder for the 22 catalogue files")
    parser.add_argument("--hash-dir", type=Path, default=DEFAULT_HASH_DIR, help="mame-data's software lists")
    parser.add_argument("--listxml", type=Path, help="a saved `mame -listxml` (default: run mame)")
    parser.add_argument("--mame", help="the mame binary to run (default: from PATH or /usr/games/mame)")
    parser.add_argument("--sources", type=Path, default=DEFAULT_SOURCES, help="where to write SOURCES.md")
    args = parser.parse_args(argv)
    try:
        data_version = package_version("mame-data")
        mame_version = package_version("mame")
        machines = listxml_machines(args.listxml, args.mame)
        catalogues = generate(args.out, args.hash_dir, machines, data_version, mame_version, args.sources)
    except GeneratorError as error:
        print(f"generate.py: {error}", file=sys.stderr)
        return 1
    for name, entries in catalogues.items():
        print(f"{name}.json: {len(entries)} entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())

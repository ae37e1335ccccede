"""Tests of the catalogue generator on small lists written for the test."""

import json
import tempfile
import unittest
from pathlib import Path

import generate

CC0_HEADER = (
    '<?xml version="1.0"?>\n<!DOCTYPE softwarelist SYSTEM "softwarelist.dtd">\n<!--\nlicense:CC0-1.0\n-->\n'
)


def software_list(name, body, header=CC0_HEADER):
    return f'{header}<softwarelist name="{name}" description="{name}">\n{body}\n</softwarelist>\n'


def software(name, description, year="", publisher="", cloneof="", info=()):
    clone = f' cloneof="{cloneof}"' if cloneof else ""
    infos = "".join(f'<info name="{key}" value="{value}"/>' for key, value in info)
    return (
        f'<software name="{name}"{clone}><description>{description}</description>'
        f"<year>{year}</year><publisher>{publisher}</publisher>{infos}"
        '<part name="cart" interface="x"><dataarea name="rom" size="1"/></part></software>'
    )


NES = software_list(
    "nes",
    "\n".join(
        [
            software("smb", "Super Mario Bros. (Europe, rev. A)", "1987", "Nintendo"),
            software(
                "smbj",
                "Super Mario Bros. (Japan)",
                "1985",
                "Nintendo",
                cloneof="smb",
                info=[("alt_title", "スーパーマリオブラザーズ"), ("release", "19850913")],
            ),
            software("zelda", "The Legend of Zelda (USA)", "1987", "Nintendo"),
            software("zeldau", "The Legend of Zelda (USA, rev. A)", "1987", "Nintendo", cloneof="zelda"),
            software("homebrew", "Homebrew Quest [b]", "198?", "&lt;unknown&gt;"),
            software("gyro", "Gyromite (Europe, USA) ~ Gyro (Japan)", "1985", "Nintendo",
                     info=[("developer", "Intelligent Systems"), ("release", "198508xx (JPN)")]),
        ]
    ),
)

NEOGEO = software_list(
    "neogeo",
    software("mslug", "Metal Slug - Super Vehicle-001", "1996", "Nazca",
             info=[("release", "19960419 (MVS), 19960524 (AES)")]),
)

LISTXML = """<?xml version="1.0"?>
<mame build="0.251 (test)">
<machine name="dkong"><description>Donkey Kong (US set 1)</description><year>1981</year>
<manufacturer>Nintendo of America</manufacturer><input players="2" coins="1"/></machine>
<machine name="dkongj" cloneof="dkong" romof="dkong"><description>Donkey Kong (Japan set 1)</description>
<year>1981</year><manufacturer>Nintendo</manufacturer><input players="2" coins="1"/></machine>
<machine name="neogeo" isbios="yes"><description>Neo-Geo MV-6F</description><year>1990</year>
<manufacturer>SNK</manufacturer><input players="2" coins="2"/></machine>
<machine name="z80" isdevice="yes" runnable="no"><description>Zilog Z80</description></machine>
<machine name="nes"><description>Nintendo Entertainment System / Famicom</description><year>1985</year>
<manufacturer>Nintendo</manufacturer><input players="2"/></machine>
<machine name="pinball" ismechanical="yes"><description>Mechanical Pinball</description>
<year>1979</year><manufacturer>Bally</manufacturer><input players="1" coins="1"/></machine>
<machine name="mystery"><description>Mystery Game</description><year>19??</year>
<manufacturer>&lt;unknown&gt;</manufacturer><input players="1" coins="1"/></machine>
</mame>
"""


class Generated:
    """A generator run over the fixture lists in a temporary folder."""

    def __init__(self, lists):
        self.folder = tempfile.TemporaryDirectory()
        root = Path(self.folder.name)
        self.hash_dir = root / "hash"
        self.hash_dir.mkdir()
        names = {name for names in generate.SOFTWARE_LISTS.values() for name in names or []}
        for name in names:
            text = lists.get(name, software_list(name, ""))
            (self.hash_dir / f"{name}.xml").write_text(text, encoding="utf-8")
        (root / "listxml.xml").write_text(LISTXML, encoding="utf-8")
        self.out = root / "Metadata"
        self.sources = root / "SOURCES.md"
        self.listxml = root / "listxml.xml"

    def run(self):
        machines = generate.read_machines(str(self.listxml))
        return generate.generate(self.out, self.hash_dir, machines, "9.9-1", "9.8-1", self.sources)

    def games(self, name):
        document = json.loads((self.out / f"{name}.json").read_text(encoding="utf-8"))
        return document["version"], document["games"]


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.generated = Generated({"nes": NES, "neogeo": NEOGEO})
        self.addCleanup(self.generated.folder.cleanup)
        self.generated.run()

    def test_entries(self):
        cases = [
            # (why, file, key, expected entry; None: no entry)
            ("tags leave the title; the earliest year wins over the parent", "nes", "super mario bros.",
             {"title": "Super Mario Bros.", "year": 1985, "publisher": "Nintendo",
              "originalTitle": "スーパーマリオブラザーズ", "releaseDate": "1985-09-13"}),
            ("same year: the parent wins over its clone", "nes", "the legend of zelda",
             {"title": "The Legend of Zelda", "year": 1987, "publisher": "Nintendo"}),
            ("a year with '?' and a publisher in angle brackets are dropped", "nes", "homebrew quest",
             {"title": "Homebrew Quest"}),
            ("each name of 'A ~ B' is a key, the developer is kept", "nes", "gyro",
             {"title": "Gyro", "year": 1985, "publisher": "Nintendo", "developer": "Intelligent Systems",
              "releaseDate": "1985-08 (JPN)"}),
            ("the other name of the same game", "nes", "gyromite",
             {"title": "Gyromite", "year": 1985, "publisher": "Nintendo", "developer": "Intelligent Systems",
              "releaseDate": "1985-08 (JPN)"}),
            ("neo-geo is keyed by set name", "neo-geo", "mslug",
             {"title": "Metal Slug - Super Vehicle-001", "year": 1996, "publisher": "Nazca",
              "releaseDate": "1996-04-19 (MVS), 1996-05-24 (AES)"}),
            ("arcade: set name, maker as developer and publisher", "arcade", "dkong",
             {"title": "Donkey Kong", "year": 1981, "developer": "Nintendo of America",
              "publisher": "Nintendo of America"}),
            ("a clone keeps its own entry", "arcade", "dkongj",
             {"title": "Donkey Kong", "year": 1981, "developer": "Nintendo", "publisher": "Nintendo"}),
            ("an unknown maker and a partial year are dropped", "arcade", "mystery",
             {"title": "Mystery Game"}),
            ("a BIOS set is no game", "arcade", "neogeo", None),
            ("a device is no game", "arcade", "z80", None),
            ("a machine without a coin input is a home system", "arcade", "nes", None),
            ("a mechanical set is no video game", "arcade", "pinball", None),
        ]
        for why, name, key, expected in cases:
            with self.subTest(why):
                games = self.generated.games(name)[1]
                self.assertEqual(games.get(key), expected)

    def test_files_are_versioned_sorted_and_one_entry_per_line(self):
        self.assertEqual(self.generated.games("3DO"), ("9.9-1", {}))
        self.assertEqual(self.generated.games("arcade")[0], "9.8-1")
        text = (self.generated.out / "nes.json").read_text(encoding="utf-8")
        lines = text.splitlines()
        entry_lines = lines[2:-1]
        self.assertEqual(len(entry_lines), len(self.generated.games("nes")[1]))
        keys = [json.loads("{" + line.rstrip(",") + "}").popitem()[0] for line in entry_lines]
        self.assertEqual(keys, sorted(keys))
        out = self.generated.out
        written = {name: (out / f"{name}.json").read_bytes() for name in generate.SOFTWARE_LISTS}
        self.generated.run()
        for name, data in written.items():
            self.assertEqual((self.generated.out / f"{name}.json").read_bytes(), data, name)

    def test_sources_count_keys_shared_between_files(self):
        # "mslug" in arcade and neo-geo.
        self.generated.listxml.write_text(
            LISTXML.replace("</mame>", '<machine name="mslug"><description>Metal Slug</description>'
                            '<input coins="2"/></machine></mame>'),
            encoding="utf-8",
        )
        self.generated.run()
        sources = self.generated.sources.read_text(encoding="utf-8")
        self.assertIn("Keys in more than one file: 1 ", sources)
        self.assertIn("| nes.json | `hash/nes.xml` | mame-data 9.9-1 | CC0-1.0 ", sources)
        self.assertIn("python3 tools/catalogue/generate.py --out resources/Metadata", sources)


class LicenceTest(unittest.TestCase):
    def test_a_list_without_the_cc0_mark_is_refused_and_nothing_is_written(self):
        unmarked = software_list("snes", software("smw", "Super Mario World (USA)", "1990", "Nintendo"),
                                 header='<?xml version="1.0"?>\n<!-- license:GPL-2.0 -->\n')
        generated = Generated({"snes": unmarked})
        self.addCleanup(generated.folder.cleanup)
        with self.assertRaisesRegex(generate.GeneratorError, "snes.xml.*license:CC0-1.0"):
            generated.run()
        self.assertFalse(generated.out.exists())

    def test_the_mark_must_be_in_a_comment_before_the_list(self):
        inside = software_list("x", "<!-- license:CC0-1.0 -->", header='<?xml version="1.0"?>\n')
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "x.xml"
            path.write_text(inside, encoding="utf-8")
            self.assertFalse(generate.has_cc0_mark(path))
            path.write_text(software_list("x", ""), encoding="utf-8")
            self.assertTrue(generate.has_cc0_mark(path))


class FieldRulesTest(unittest.TestCase):
    def test_release_dates(self):
        cases = [
            ("19870515", "1987-05-15"),
            ("198705xx", "1987-05"),
            ("1987xxxx", "1987"),
            ("199105??", "1991-05"),
            ("19950113 (JPN)", "1995-01-13 (JPN)"),
            ("1994-12-03", "1994-12-03"),
            ("SBG12", None),
            ("", None),
        ]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(generate.release_date(text), expected)

    def test_years_and_names(self):
        self.assertEqual(generate.four_digit_year("1991"), 1991)
        for text in ("198?", "19??", "????", "", "19910623"):
            with self.subTest(text):
                self.assertIsNone(generate.four_digit_year(text))
        self.assertIsNone(generate.known_name("<pirate>"))
        self.assertEqual(generate.known_name(" Sega "), "Sega")
        self.assertEqual(generate.title_names("Batman Returns (Europe, alt) [b]"), ["Batman Returns"])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
import pathlib
import tempfile
import unittest

import check_layers

LAYERS = ["platform", "core", "library", "scraper services", "ui"]


class CheckLayersTest(unittest.TestCase):
    def found(self, files):
        with tempfile.TemporaryDirectory() as root:
            src = pathlib.Path(root)
            for name, text in files.items():
                path = src / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            return list(check_layers.violations(src, check_layers.ranks_of(LAYERS)))

    def test_cases(self):
        cases = [
            ("downward include", {"library/A.cpp": '#include "core/B.h"\n'}, 0),
            ("own folder", {"core/A.cpp": '#include "core/B.h"\n'}, 0),
            ("system header", {"core/A.cpp": "#include <QString>\n"}, 0),
            ("upward include", {"core/A.cpp": '#include "library/B.h"\n'}, 1),
            ("upward in a header, with blanks", {"platform/A.h": '  #  include "ui/W.h"\n'}, 1),
            ("same rank, other folder", {"scraper/A.cpp": '#include "services/B.h"\n'}, 1),
            ("sub-folder of a layer", {"ui/main/W.cpp": '#include "library/M.h"\n'}, 0),
            ("folder without a layer", {"extra/A.cpp": "\n"}, 1),
        ]
        for name, files, count in cases:
            with self.subTest(name):
                self.assertEqual(len(self.found(files)), count)


if __name__ == "__main__":
    unittest.main()

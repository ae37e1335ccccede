#!/usr/bin/env python3
import pathlib
import tempfile
import unittest

import check_layers

LAYERS = ["platform", "core", "library", "scraper services", "ui", "--in", "ui", "input help", "detail", "browser", "main"]


class CheckLayersTest(unittest.TestCase):
    def found(self, files):
        with tempfile.TemporaryDirectory() as root:
            src = pathlib.Path(root)
            for name, text in files.items():
                path = src / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            ranks, inner = check_layers.parse(LAYERS)
            return list(check_layers.violations(src, ranks, inner))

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
            ("ui sub-folder includes a lower one", {"ui/main/W.cpp": '#include "ui/browser/M.h"\n'}, 0),
            ("ui sub-folder includes its own", {"ui/main/W.cpp": '#include "ui/main/M.h"\n'}, 0),
            ("ui sub-folder includes ui's own files", {"ui/help/W.cpp": '#include "ui/Icons.h"\n'}, 0),
            ("ui sub-folder includes a higher one", {"ui/detail/W.h": '#include "ui/browser/M.h"\n'}, 1),
            ("ui sub-folders of one rank", {"ui/help/W.cpp": '#include "ui/input/M.h"\n'}, 1),
            ("ui's own files include a sub-folder", {"ui/Icons.cpp": '#include "ui/input/M.h"\n'}, 1),
            ("ui sub-folder without a place", {"ui/extra/W.cpp": "\n"}, 1),
            ("ui sub-folder includes an unplaced one", {"ui/main/W.cpp": '#include "ui/extra/M.h"\n'}, 1),
            ("sub-folders of other layers keep no order", {"core/a/A.cpp": '#include "core/b/B.h"\n'}, 0),
        ]
        for name, files, count in cases:
            with self.subTest(name):
                self.assertEqual(len(self.found(files)), count)


if __name__ == "__main__":
    unittest.main()

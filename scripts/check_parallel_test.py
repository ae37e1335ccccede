#!/usr/bin/env python3
import pathlib
import tempfile
import unittest

import check_parallel


class CheckParallelTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("blocking map", "QtConcurrent::blockingMap(&pool, items, f);\n", 1),
            ("blocking mapped", "auto r = QtConcurrent::blockingMapped<QList<int>>(items, f);\n", 1),
            ("mapped future", "const QFuture<int> f = QtConcurrent::mapped(&pool, items, g);\n", 1),
            ("map header", "#include <QtConcurrent/QtConcurrentMap>\n", 1),
            ("a single task", "QFuture<int> f = QtConcurrent::run(&pool, g);\n", 0),
            ("the runner", "ParallelRun::each(pool, items, f);\n", 0),
        ]
        for name, text, count in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root) / "core" / "A.cpp"
                path.parent.mkdir(parents=True)
                path.write_text(text, encoding="utf-8")
                self.assertEqual(len(list(check_parallel.violations(pathlib.Path(root)))), count)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
import pathlib
import tempfile
import unittest

import check_parallel

HELD_ACROSS_RANGES = """\
std::mutex lock;
void total(QThreadPool& pool, std::vector<int>& sums)
{
    std::lock_guard held(lock);
    ParallelRun::ranges(pool, 100, [&](qsizetype begin, qsizetype end) {
        std::lock_guard taken(lock);
        sums.push_back(int(end - begin));
    });
}
"""

RELEASED_BEFORE = """\
void total(QThreadPool& pool)
{
    {
        std::lock_guard<std::mutex> held{lock};
        ready = true;
    }
    std::unique_lock later(lock);
    later.unlock();
    ParallelBlocks::run(100, [&](qsizetype, qsizetype) { std::lock_guard taken(lock); });
}
"""

TAKEN_AGAIN = """\
void total(QThreadPool& pool)
{
    QMutexLocker locker(&mutex);
    locker.unlock();
    locker.relock();
    ParallelRun::each(pool, items, f);
}
"""


class CheckParallelTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("blocking map", "QtConcurrent::blockingMap(&pool, items, f);\n", 1),
            ("blocking mapped", "auto r = QtConcurrent::blockingMapped<QList<int>>(items, f);\n", 1),
            ("mapped future", "const QFuture<int> f = QtConcurrent::mapped(&pool, items, g);\n", 1),
            ("map header", "#include <QtConcurrent/QtConcurrentMap>\n", 1),
            ("a single task", "QFuture<int> f = QtConcurrent::run(&pool, g);\n", 0),
            ("the runner", "ParallelRun::each(pool, items, f);\n", 0),
            ("unqualified blocking map", "using namespace QtConcurrent;\nblockingMap(items, f);\n", 1),
            ("a using declaration", "using QtConcurrent::run;\n", 1),
            ("a namespace alias", "namespace qc = QtConcurrent;\n", 1),
            (
                "a run then a wait",
                "QFuture<void> picking = QtConcurrent::run([&] { pick(); });\n"
                "compose();\npicking.waitForFinished();\n",
                1,
            ),
            ("a run waited on at once", "QtConcurrent::run(&pool, [] { f(); }).waitForFinished();\n", 1),
            ("a member future", "m_done = QtConcurrent::run(g);\n}\nvoid A::end() { m_done.waitForFinished(); }\n", 1),
            (
                "a run awaited",
                "const QFuture<int> f = QtConcurrent::run(g);\nco_await f;\nprocess.waitForFinished();\n",
                0,
            ),
            ("a wait in a comment", "auto f = QtConcurrent::run(g); // not f.waitForFinished();\n", 0),
            ("a lock held across the runner", HELD_ACROSS_RANGES, 1),
            ("a lock released before the runner", RELEASED_BEFORE, 0),
            ("a lock taken again before the runner", TAKEN_AGAIN, 1),
            ("a lock inside the runner's items", "ParallelRun::indexes(pool, 9, [&](qsizetype) {\n"
             "    std::scoped_lock guard(a, b);\n});\nParallelBlocks::run(9, f);\n", 0),
        ]
        for name, text, count in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root) / "core" / "A.cpp"
                path.parent.mkdir(parents=True)
                path.write_text(text, encoding="utf-8")
                self.assertEqual(len(list(check_parallel.violations(pathlib.Path(root)))), count)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
import contextlib
import io
import os
import subprocess
import tempfile
import time
import unittest

import check_leftovers


class CheckLeftoversTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tree = os.path.realpath(os.path.join(self.dir.name, "tests"))
        os.mkdir(self.tree)
        self.stamp = os.path.join(self.dir.name, "stamp")
        self.started = []

    def tearDown(self):
        for process in self.started:
            process.kill()
            process.wait()
        self.dir.cleanup()

    def sleeper(self, tree):
        environment = dict(os.environ)
        environment.pop("ZORVANE_TEST_BINARY_DIR", None)
        if tree:
            environment["ZORVANE_TEST_BINARY_DIR"] = tree
        process = subprocess.Popen(["sleep", "300"], env=environment)
        self.started.append(process)
        # Popen can return while the child is still inside exec, with an empty environment in /proc.
        while check_leftovers.command_line(process.pid) != "sleep 300":
            time.sleep(0.001)
        return process

    def check(self):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            code = check_leftovers.main(["check_leftovers.py", "check", self.stamp, self.tree])
        return code, output.getvalue()

    def test_only_processes_of_this_tree_and_run_fail_the_check_and_are_ended(self):
        before = self.sleeper(self.tree)
        # The run begins in a later clock tick than the process above.
        ticks = check_leftovers.start_ticks(before.pid)
        with open(self.stamp, "w") as stamp:
            stamp.write(str(ticks + 1))
        other_tree = self.sleeper(os.path.join(self.dir.name, "other"))
        unmarked = self.sleeper(None)
        check_leftovers.GRACE_SECONDS = 0
        self.assertEqual(self.check(), (0, "No process of this run is left.\n"))

        left = self.sleeper(self.tree)
        while check_leftovers.start_ticks(left.pid) <= ticks:
            left.kill()
            left.wait()
            left = self.sleeper(self.tree)
        code, output = self.check()
        self.assertEqual(code, 1)
        self.assertIn(f"{left.pid}: sleep 300", output)
        self.assertNotIn(f"{before.pid}:", output)
        self.assertEqual(left.wait(timeout=60), -9)
        for untouched in (before, other_tree, unmarked):
            self.assertIsNone(untouched.poll())

    def test_a_process_that_ends_within_the_grace_is_no_leftover(self):
        with open(self.stamp, "w") as stamp:
            stamp.write("0")
        ending = subprocess.Popen(
            ["sh", "-c", "sleep 0.3"], env={**os.environ, "ZORVANE_TEST_BINARY_DIR": self.tree})
        self.started.append(ending)
        check_leftovers.GRACE_SECONDS = 60
        code, _ = self.check()
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()

"""Folder scans on real symbolic links: a tree whose links lead back to folders
above them must be walked once, and a chain of folders with two links per
level in time linear in its depth. Win32 under Wine cannot make links, so this
test makes Unix links, which Wine shows as folders, and runs the unit test of
the cycle on them through the program of this build's unit tests. The Linux
build makes its own links in its unit tests."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import BUILD_DIR, WINDOWS, ensure_wine_prefix, make_link_chain, to_windows_path, wine_env, wine_loader_command


@unittest.skipUnless(WINDOWS, "the Linux unit tests make their own links")
class LinkCycleUnderWineTest(unittest.TestCase):
    def test_links_back_to_ancestors_are_walked_once(self):
        program = os.path.join(BUILD_DIR, "tests", "tovik_unit_tests.exe")
        self.assertTrue(os.path.isfile(program), program)
        with tempfile.TemporaryDirectory(prefix="tovik-links-") as folder:
            for name in ("top/t.jar", "top/a/a.jar", "top/a/b/b.jar"):
                os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
                open(os.path.join(folder, name), "wb").close()
            os.symlink(os.path.join(folder, "top"), os.path.join(folder, "top/a/up"))
            os.symlink(os.path.join(folder, "top/a"), os.path.join(folder, "top/a/b/back"))
            ensure_wine_prefix()
            result = subprocess.run(
                wine_loader_command() + [program, "--gtest_filter=LinkCycle.APreparedTreeWithLinksBackIsWalkedOnce",
                 "--gtest_color=no"],
                env=wine_env({"TOVIK_TEST_LINK_TREE": to_windows_path(folder)}),
                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, re.compile(r"\[  PASSED  \] 1 test"))
        self.assertNotIn("SKIPPED", result.stdout)

    def test_a_chain_with_two_links_per_level_is_walked_in_linear_time(self):
        # 20 levels: three names for every folder in its parent. Walked once per
        # name, that is 3^20 folders; the unit test ends the program after 30 s.
        program = os.path.join(BUILD_DIR, "tests", "tovik_unit_tests.exe")
        self.assertTrue(os.path.isfile(program), program)
        with tempfile.TemporaryDirectory(prefix="tovik-chain-") as folder:
            make_link_chain(os.path.join(folder, "chain"), 20)
            ensure_wine_prefix()
            result = subprocess.run(
                wine_loader_command() + [program,
                 "--gtest_filter=LinkCycle.APreparedChainWithTwoLinksPerLevelIsWalkedInLinearTime", "--gtest_color=no"],
                env=wine_env({"TOVIK_TEST_LINK_CHAIN": to_windows_path(os.path.join(folder, "chain"))}),
                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, re.compile(r"\[  PASSED  \] 1 test"))
        self.assertNotIn("SKIPPED", result.stdout)


if __name__ == "__main__":
    unittest.main()

"""No suitable Java: the failure says what the configuration asks for and
what was found, offers the page tovik.java.download.url names (the windowed
program asks with Yes and No, the console program and the Linux program
print it), and the debug log, switched on by TOVIK_DEBUG_FILE without a
change to the installation, holds the same text in UTF-8 after a line that
names the launcher's version, machine and configuration."""
import os
import re
import tempfile
import unittest

from harness import (CONSOLE_PROGRAM, MB_WARNING_YES_NO, PLATFORM, LauncherTestCase, parse_box_styles, program_path,
                     skip_unless)

DEFAULT = "Error in Java launcher."
FIRST = DEFAULT + " No acceptable JVMs were found."
URL = "https://example.com/get-java?for=report"
WANTED = "Wanted: Java 999 or later (tovik.min.java.version)."
# No JVM is acceptable, so the file names no other key that could fail first.
LAP = "tovik.main.class=demo.Main\ntovik.min.java.version=999\n"
MACHINE = {"linux": "amd64", "win64": "amd64", "win32": "i386"}.get(PLATFORM, "")


@skip_unless("linux", "win64")
class MissingJavaTest(LauncherTestCase):
    def test_the_box_or_lines_say_what_was_wanted_and_offer_the_page(self):
        app = self.app()
        app.write_lap(LAP + "tovik.java.download.url=" + URL + "\n")
        result = app.run(env={"JAVA_HOME": ""})
        self.assertEqual(result.code, 1, result)
        self.assertEqual(len(result.boxes), 1, result)
        lines = result.text.split("\n")
        self.assertEqual(lines[0], FIRST, result)
        self.assertEqual(lines[1], WANTED, result)
        if PLATFORM == "linux":
            # Every home in /usr/lib/jvm is named, each too old (or without a
            # release file), and the page comes last.
            self.assertTrue(all(line.startswith("Found: ") for line in lines[2:-1]), result)
            self.assertIn("too old.", result.text, result)
            self.assertEqual(lines[-1], "Java can be downloaded from " + URL, result)
        else:
            self.assertTrue(result.text.endswith("\n\nOpen the page to get Java, " + URL + "?"), result)
            self.assertEqual(parse_box_styles(result.stderr), [MB_WARNING_YES_NO], result)

    @skip_unless("win64")
    def test_the_console_program_prints_the_page(self):
        app = self.app(program=CONSOLE_PROGRAM)
        app.write_lap(LAP + "tovik.java.download.url=" + URL + "\n")
        result = app.run()
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines[0], FIRST, result)
        self.assertEqual(result.error_lines[1], "  " + WANTED, result)
        self.assertEqual(result.error_lines[-1], "  Java can be downloaded from " + URL, result)

    def test_without_a_page_nothing_is_offered(self):
        app = self.app()
        app.write_lap(LAP)
        result = app.run(env={"JAVA_HOME": ""})
        self.assertNoAcceptableJvm(result)
        self.assertNotIn("download", result.text, result)
        if PLATFORM != "linux":
            self.assertEqual(parse_box_styles(result.stderr), [0x30], result)

    def test_an_address_of_another_scheme_is_refused(self):
        for value in ("ftp://example.com/java", "file:///C:/setup.exe", "example.com/java"):
            with self.subTest(value=value):
                app = self.app()
                app.write_lap(LAP + "tovik.java.download.url=" + value + "\n")
                self.assertFailure(app.run(), "tovik.java.download.url must be an http or https address: " + value)

    def test_the_environment_switches_the_debug_log_on_and_the_key_wins(self):
        app = self.app()
        caller = tempfile.mkdtemp(prefix="tovik-caller-")
        self.addCleanup(lambda: __import__("shutil").rmtree(caller, ignore_errors=True))
        app.write_lap(LAP)
        # A relative path is the caller's, as the user typed it.
        result = app.run(cwd=caller, env={"TOVIK_DEBUG_FILE": "support.log", "JAVA_HOME": ""})
        self.assertEqual(result.code, 1, result)
        with open(os.path.join(caller, "support.log"), "rb") as f:
            log = f.read().decode("utf-8")
        lines = log.splitlines()
        self.assertRegex(lines[0], r"^Tovik \d+\.\d+\.\d+, %s program, configuration %s \(.+\)$" % (
            MACHINE, re.escape(program_path(app.lap))))
        self.assertTrue(any(line.startswith("JVM choice: ") for line in lines), log)
        self.assertIn("No acceptable JVMs were found.\n" if PLATFORM == "linux" else "No acceptable JVMs were found.",
                      log.replace("\r\n", "\n"))
        self.assertIn(WANTED, log)

        # With tovik.debug.file as well, the file's key wins.
        os.remove(os.path.join(caller, "support.log"))
        app.write_lap(LAP + "tovik.debug.file=from-key.log\n")
        app.run(cwd=caller, env={"TOVIK_DEBUG_FILE": "support.log"})
        self.assertFalse(os.path.exists(os.path.join(caller, "support.log")))
        self.assertTrue(os.path.exists(app.path("from-key.log")))

    def test_the_debug_log_is_utf8(self):
        app = self.app(name="Tö\u4e2d")
        app.write_lap(LAP.encode("latin-1") + "tovik.debug.file=log-\u00e9.txt\n".encode("utf-8"))
        app.run(env={"JAVA_HOME": ""})
        with open(app.path("log-\u00e9.txt"), "rb") as f:
            log = f.read().decode("utf-8")  # fails on bytes that are not UTF-8
        self.assertIn("T\u00f6\u4e2d", log.splitlines()[0])


if __name__ == "__main__":
    unittest.main()

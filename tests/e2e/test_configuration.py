"""The .lap file as users write it, and get it wrong: executable names, the
application home, the caller's directory, deep folders, error settings, and
bytes that are no text.

Every case stops before the JVM is loaded: either at a failure of the
configuration stage, or at the refusal of a configured service name, which
comes after the whole file has been applied. A fake JVM file lets the JVM
choice succeed without any installed Java.
"""
import os
import random
import shutil
import tempfile
import unittest

from harness import LauncherTestCase, program_path, SEP, SERVICE_REFUSAL, TRUNCATED, WINDOWS

DEFAULT = "Error in Java launcher."
JVM = b"tovik.jvm.path=jvm" + SEP.encode() + b"fake-jvm\n"
REFUSE = b"tovik.service.name=MyService\n"


class ConfigurationTest(LauncherTestCase):
    def service_app(self, lap, **kwargs):
        """An app whose .lap holds `lap` (bytes) followed by a JVM that exists
        and a service name: configuration that passes ends in the refusal."""
        app = self.app(**kwargs)
        home = os.path.dirname(app.exe)
        if os.path.basename(home) == "bin":
            home = os.path.dirname(home)
        os.makedirs(os.path.join(home, "jvm"), exist_ok=True)
        open(os.path.join(home, "jvm", "fake-jvm"), "wb").close()
        app.write_lap(lap + b"\n" + JVM + REFUSE)
        return app

    # ---- where the .lap file is -------------------------------------------

    def test_executable_name_decides_the_lap_name(self):
        cases = [("app.EXE", "app.lap"), ("app.eXe", "app.lap"), ("app.exe", "app.lap"),
                 ("app.bin", "app.bin.lap")]
        for exe_name, lap_name in cases:
            with self.subTest(exe=exe_name):
                app = self.service_app(b"tovik.error.default.text=Read " + lap_name.encode(), exe_name=exe_name)
                self.assertEqual(os.path.basename(app.lap), lap_name)
                # Files the launcher must not read.
                for decoy in ("app.EXE.lap", "app.eXe.lap", "app.exe.lap", "app.LAP", "app.lap", "app.bin.lap"):
                    if decoy != lap_name and not os.path.exists(os.path.join(app.folder, decoy)):
                        app.write(decoy, "tovik.error.default.text=Decoy\n")
                self.assertFailure(app.run(), SERVICE_REFUSAL, default="Read " + lap_name)

    def test_missing_lap_beside_a_renamed_program(self):
        for exe_name, lap_name in (("app.eXe", "app.lap"), ("app.bin", "app.bin.lap")):
            with self.subTest(exe=exe_name):
                app = self.app(exe_name=exe_name)
                app.write("other.lap", REFUSE)
                result = app.run()
                self.assertFailure(result, "Could not open file " + program_path(os.path.join(app.folder, lap_name)))

    def test_a_folder_named_like_the_lap_file_cannot_be_opened(self):
        app = self.app()
        os.makedirs(app.lap)
        self.assertFailure(app.run(), "Could not open file " + program_path(app.lap))

    def assertTextOrItsStart(self, shown, expected):
        """Wine's trace cuts long texts: the part shown must begin the
        expected text and be long enough to hold a deep path."""
        if shown is not None and shown.endswith(TRUNCATED):
            self.assertGreater(len(shown), 250)
            self.assertTrue(expected.startswith(shown[:-1]), (shown, expected))
        else:
            self.assertEqual(shown, expected)

    def test_deep_folder(self):
        # The executable's path is longer than 260 characters.
        deep = "/".join(["folder-%02d-of-a-deeply-nested-installation" % i for i in range(8)])
        app = self.app(subdir=deep)
        self.assertGreater(len(program_path(app.exe)), 300)
        result = app.run()
        self.assertEqual(result.code, 1, result)
        self.assertEqual(len(result.boxes), 1, result)
        self.assertTextOrItsStart(result.text, DEFAULT + " Could not open file " + program_path(app.lap))
        if WINDOWS:
            self.assertTextOrItsStart(result.caption, program_path(app.exe))

        # Found and read: the refusal of the service name comes after the whole file.
        fake_jvm = app.write(os.path.join(deep, "jvm", "fake-jvm"), b"")
        app.write_lap(b"tovik.error.default.text=Deep\ntovik.jvm.path=" + program_path(fake_jvm).encode() +
                      b"\n" + REFUSE)
        self.assertFailure(app.run(), SERVICE_REFUSAL, default="Deep")

    # ---- the application home and the caller's directory --------------------

    def test_a_folder_named_bin_makes_its_parent_the_home(self):
        # The relative JVM path exists only below the parent of bin.
        app = self.service_app(b"tovik.error.default.text=${SELF_HOME}|${FOUND_EXE_FOLDER}", subdir="bin")
        self.assertFailure(app.run(), SERVICE_REFUSAL,
                           default=program_path(app.root) + "|" + program_path(os.path.join(app.root, "bin")))

    def test_a_folder_named_Bin_is_the_home_itself(self):
        app = self.service_app(b"tovik.error.default.text=${SELF_HOME}", subdir="Bin")
        self.assertFailure(app.run(), SERVICE_REFUSAL, default=program_path(os.path.join(app.root, "Bin")))

    def test_relative_paths_are_taken_against_the_home_not_the_caller(self):
        app = self.app(subdir="bin")
        caller = tempfile.mkdtemp(prefix="tovik-caller-")
        self.addCleanup(shutil.rmtree, caller, True)
        os.makedirs(os.path.join(caller, "jvm"))
        open(os.path.join(caller, "jvm", "fake-jvm"), "wb").close()
        # The JVM path exists only relative to the caller: it is ignored, and
        # without any JVM the configuration fails at the JVM choice.
        app.write_lap(JVM + b"tovik.java.home.path=.\ntovik.bin.jvm.dir=server\n" + REFUSE)
        result = app.run(cwd=caller)
        # The Java home "." is the home itself, named in full.
        self.assertFailure(result, "The server JVM could not be found for Java home: " + program_path(app.root))

    def test_caller_dir_is_where_the_launcher_was_started(self):
        app = self.service_app(b"tovik.error.default.text=${CALLER_DIR}")
        caller = tempfile.mkdtemp(prefix="tovik-caller-")
        self.addCleanup(os.rmdir, caller)
        self.assertFailure(app.run(cwd=caller), SERVICE_REFUSAL, default=program_path(caller))
        # Started from the application's own folder.
        self.assertFailure(app.run(cwd=app.folder), SERVICE_REFUSAL, default=program_path(app.folder))

    def test_environment_variables(self):
        app = self.service_app(b"tovik.error.default.text=[${env.TOVIK_E2E_VALUE}][${env.TOVIK_E2E_UNSET}]${NO_SUCH}")
        self.assertFailure(app.run(env={"TOVIK_E2E_VALUE": "set value"}), SERVICE_REFUSAL, default="[set value][]")

    # ---- error text and detail, before and after the failing point ----------

    def test_error_settings_take_effect_from_their_line_on(self):
        # A Java home without any JVM: the configuration fails at the JVM
        # choice, after the launcher keys and before the entries that name
        # the chosen JVM's home.
        no_jvm = b"tovik.java.home.path=jhome\ntovik.bin.jvm.dir=server\n"
        failure = "The server JVM could not be found for Java home: %s"
        cases = [
            ("text before", no_jvm + b"tovik.error.default.text=Demo could not start.\n",
             "Demo could not start. " + failure),
            ("detail off before", no_jvm + b"tovik.error.show.detail=false\n", None),
            ("both before", b"tovik.error.show.detail=no\ntovik.error.default.text=Demo failed.\n" + no_jvm,
             "Demo failed."),
            ("text after", no_jvm + b"tovik.error.default.text=Late ${FOUND_JAVA_HOME}\n", DEFAULT + " " + failure),
            ("detail off after", no_jvm + b"tovik.error.show.detail=${FOUND_JAVA_HOME}false\n", DEFAULT + " " + failure),
            ("detail back on", b"tovik.error.show.detail=false\ntovik.error.show.detail=true\n" + no_jvm,
             DEFAULT + " " + failure),
        ]
        for name, lap, expected in cases:
            with self.subTest(name):
                app = self.app()
                os.makedirs(os.path.join(app.root, "jhome"))
                app.write_lap(lap)
                result = app.run()
                self.assertEqual(result.code, 1, result)
                # The relative Java home is named as taken against the application home.
                expected = DEFAULT if expected is None else expected.replace("%s", program_path(app.path("jhome")))
                self.assertEqual(result.text, expected, result)
                self.assertEqual(len(result.boxes), 1, result)

    def test_error_settings_apply_to_the_service_refusal(self):
        cases = [
            (b"tovik.error.default.text=Demo could not start.", "Demo could not start. " + SERVICE_REFUSAL),
            (b"tovik.error.show.detail=false", DEFAULT),
            (b"tovik.error.show.detail=false\ntovik.error.default.text=Only this.", "Only this."),
            # Applied after the JVM choice, still before the refusal.
            (b"tovik.error.default.text=Late", "Late " + SERVICE_REFUSAL),
        ]
        for lap, expected in cases:
            with self.subTest(lap=lap):
                result = self.service_app(lap).run()
                self.assertEqual(result.code, 1, result)
                self.assertEqual(result.text, expected, result)

    def test_a_missing_lap_file_uses_the_built_in_text(self):
        app = self.app()
        app.write("demo.lap.txt", b"tovik.error.show.detail=false\n")
        self.assertFailure(app.run(), "Could not open file " + program_path(app.lap))

    # ---- bytes that are no text -----------------------------------------------

    def test_bad_bytes(self):
        rng = random.Random(20240611)
        garbage = bytes(b for b in (rng.randrange(256) for _ in range(20000)) if b != ord("^"))
        cases = [
            # A UTF-8 byte-order mark is dropped (once it hid the first key).
            ("byte-order mark before the first key",
             b"\xef\xbb\xbftovik.error.default.text=First\n", "First " + SERVICE_REFUSAL),
            ("byte-order mark on a blank first line", b"\xef\xbb\xbf\ntovik.error.default.text=Second\n",
             "Second " + SERVICE_REFUSAL),
            ("NUL ends the line's text", b"tovik.error.default.text=Head\0Tail\n", "Head " + SERVICE_REFUSAL),
            ("NUL at the start of a line", b"\0tovik.error.default.text=Hidden\n", DEFAULT + " " + SERVICE_REFUSAL),
            ("a lone carriage return joins two lines",
             b"tovik.main.argument=a\rtovik.error.default.text=Joined\n", DEFAULT + " " + SERVICE_REFUSAL),
            ("carriage return and line feed", b"# a\r\ntovik.error.default.text=Windows\r\n", "Windows " + SERVICE_REFUSAL),
            ("a line of 100,000 characters", b"tovik.main.argument=" + b"v" * 100000 + b"\n"
             b"tovik.error.default.text=After\n", "After " + SERVICE_REFUSAL),
            ("100,000 characters without a line feed before the next line",
             b"x" * 100000 + b"\rtovik.error.default.text=Lost\n", DEFAULT + " " + SERVICE_REFUSAL),
            ("only carets", b"^\n^\n   ^\n^\ntovik.error.default.text=Carets\n", "Carets " + SERVICE_REFUSAL),
            ("binary garbage", garbage + b"\n\ntovik.error.default.text=Garbage\n", "Garbage " + SERVICE_REFUSAL),
        ]
        for name, lap, expected in cases:
            with self.subTest(name):
                result = self.service_app(lap).run()
                self.assertEqual(result.code, 1, result)
                self.assertEqual(result.text, expected, result)
                self.assertEqual(len(result.boxes), 1, result)

    def test_a_file_of_only_carets_and_garbage_still_fails_cleanly(self):
        rng = random.Random(7)
        for name, lap in (("carets", b"^\n" * 1000), ("garbage", bytes(rng.randrange(256) for _ in range(50000))),
                          ("NULs", b"\0" * 10000), ("one long line", b"y" * 100000)):
            with self.subTest(name):
                app = self.app()
                app.write_lap(lap)
                result = app.run()
                # No JVM configured and none installed: the JVM choice fails,
                # or (with a JVM installed) the launch; never a crash.
                self.assertEqual(result.code, 1, result)
                self.assertEqual(len(result.boxes), 1, result)
                self.assertTrue(result.text.startswith(DEFAULT), result)


if __name__ == "__main__":
    unittest.main()

"""The one-file program under Wine (TovikPack.exe of the win64 build, the
launcher through the test JVM): a program that carries its jar runs it as
tovik.main.jar naming the program would (the main class and the options
from the manifest, the program first on the class path), with no
configuration at all; signed with osslsigncode it verifies and runs the
same; packed again it keeps its jar, --jar replaces it and --no-jar removes
it; tovik.main.jar in its configuration, and a jar cut short, are failures
that say why."""
import os
import shutil

from fakejvm import make_java_home, named, record_env, records
from harness import PROGRAM, LauncherTestCase, skip_unless, to_windows_path
from onefile import Signer, build_jars, have_jdk, jar_record
from packing import PACK, Folder, pack, pe, read, shown_path, write

MANIFEST = ("Main-Class: tool.Main", "Class-Path: dep.jar", "Add-Opens: java.base/java.lang",
            "Enable-Native-Access: ALL-UNNAMED")


@skip_unless("win64")
class PackJarWineTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not have_jdk():
            raise AssertionError("no JDK 17 to compile the jar: scripts/install-deps installs it")
        cls.jars = Folder()
        cls.app_jar, cls.dep_jar = build_jars(cls.jars.path, MANIFEST)

    @classmethod
    def tearDownClass(cls):
        cls.jars.close()
        super().tearDownClass()

    def one_file_app(self, *options):
        """An application folder with a Java home, dep.jar and MyTool.exe
        packed from the launcher with the jar; no .lap file."""
        app = self.app(exe_name="MyTool.exe")
        make_java_home(app)
        # JAVA_HOME names it: its release file says its version.
        app.write("jre/release", 'JAVA_VERSION="17.0.2"\n')
        shutil.copy(self.dep_jar, app.path("dep.jar"))
        run = pack(["--jar", self.app_jar] + list(options) + [PROGRAM, app.exe])
        self.assertEqual((run.code, run.stderr), (0, ""), run)
        return app

    def env(self, app):
        env = record_env(app)
        env["JAVA_HOME"] = to_windows_path(app.path("jre"))
        return env

    def assertRanTheJar(self, app, exe=None, main="tool/Main"):
        exe = exe or app.exe
        result = app.run(["one", "two"], env=self.env(app), exe=exe)
        self.assertEqual((result.code, result.boxes), (0, []), result)
        # The main class from the manifest (beside the launcher's helper for Add-Opens).
        self.assertIn(main, [r[1] for r in named(app, "find-class")])
        options = [r[1] for r in named(app, "option")]
        self.assertIn("-Djava.class.path=" + to_windows_path(exe), options)
        self.assertIn("-Dsun.java.command=%s one two" % to_windows_path(exe), options)
        calls = [r[1:3] for r in named(app, "call")]
        if main == "tool/Main":
            self.assertIn(["sun/launcher/LauncherHelper", "addExportsOrOpens"], calls)
        self.assertEqual([r[1] for r in named(app, "new-string")][-2:], ["one", "two"])
        os.remove(app.path("record.txt"))

    def test_a_program_that_carries_its_jar_runs_it_without_any_configuration(self):
        app = self.one_file_app("--version", "1.2.0")
        self.assertFalse(os.path.exists(app.lap))
        self.assertTrue(pe(app.exe).verify_checksum())
        self.assertRanTheJar(app)
        # A .lap beside it is read as ever: a main class of its own makes the
        # program only the first class-path entry.
        app.write_lap("tovik.main.class=other.Main\n-Dfrom.lap=yes\n")
        result = app.run(env=self.env(app))
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertIn("other/Main", [r[1] for r in named(app, "find-class")])
        options = [r[1] for r in named(app, "option")]
        self.assertIn("-Dfrom.lap=yes", options)
        self.assertIn("-Djava.class.path=" + to_windows_path(app.exe), options)

    def test_signed_it_verifies_and_runs_and_packed_again_it_keeps_or_loses_its_jar(self):
        app = self.one_file_app()
        record = jar_record(app.exe)
        signer = Signer(self.jars.path)
        signer.sign(app.exe)
        self.assertTrue(signer.verifies(app.exe))
        self.assertEqual(jar_record(app.exe), record)
        self.assertRanTheJar(app)

        # Packed again: the jar kept after the new resources, the signature gone.
        again = app.path("Again.exe")
        run = pack(["--version", "2.0", "--product-name", "My Tool " * 300, app.exe, again])
        self.assertEqual(run.code, 0, run)
        self.assertEqual(run.error_lines, ["tovik-pack: warning: the Authenticode signature of %s no longer matches "
                                           "and is removed: sign %s again" % (shown_path(app.exe), shown_path(again))])
        offset, length = jar_record(again)
        self.assertEqual(read(again)[offset:offset + length], read(self.app_jar))
        self.assertRanTheJar(app, exe=again)
        signer.sign(again)
        self.assertTrue(signer.verifies(again))
        self.assertRanTheJar(app, exe=again)

        # Replaced by a jar of another main class.
        other_jar = os.path.join(self.jars.path, "other.jar")
        if not os.path.exists(other_jar):
            build_jars(os.path.join(self.jars.path, "other"), ("Main-Class: dep.Dep",))
            shutil.copy(os.path.join(self.jars.path, "other", "app.jar"), other_jar)
        replaced = app.path("Replaced.exe")
        self.assertEqual(pack(["--jar", other_jar, again, replaced]).code, 0)
        result = app.run(env=self.env(app), exe=replaced)
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertIn("dep/Dep", [r[1] for r in named(app, "find-class")])
        os.remove(app.path("record.txt"))

        # Without its jar it needs its configuration again.
        without = app.path("Without.exe")
        self.assertEqual(pack(["--no-jar", again, without]).code, 0)
        self.assertIsNone(jar_record(without))
        result = app.run(env=self.env(app), exe=without)
        self.assertFailure(result, "Could not open file " + to_windows_path(app.path("Without.lap")))
        write(app.path("Without.lap"), b"tovik.main.class=plain.Main\n")
        result = app.run(env=self.env(app), exe=without)
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertIn("plain/Main", [r[1] for r in named(app, "find-class")])

    def test_tovik_main_jar_in_its_configuration_says_why_it_is_refused(self):
        embedded = write(os.path.join(self.jars.path, "embedded.lap"), b"tovik.main.jar=other.jar\n")
        for options in ([], ["--lap", embedded]):
            with self.subTest(options=options):
                app = self.one_file_app(*options)
                if not options:
                    app.write_lap("tovik.main.jar=other.jar\n")
                result = app.run(env=self.env(app))
                self.assertFailure(result, "tovik.main.jar is set in the configuration of %s, whose main jar is "
                                           "built into the program: remove tovik.main.jar (or pack the program with "
                                           "--no-jar to run a jar beside it)" % to_windows_path(app.exe))
                self.assertFalse(os.path.exists(app.path("record.txt")))

    def test_a_jar_cut_short_or_edited_fails_before_the_jvm_starts(self):
        app = self.one_file_app()
        whole = read(app.exe)
        offset, length = jar_record(app.exe)
        for name, data in (("cut short", whole[:offset + length - 100]),
                           ("its end record edited", whole[:offset + length - 22] + b"XX" + whole[offset + length - 20:]),
                           ("64 KB more after it", whole + bytes(70000))):
            with self.subTest(name):
                write(app.exe, data)
                result = app.run(env=self.env(app))
                self.assertFailure(result, "Invalid or corrupt jarfile " + to_windows_path(app.exe))
                self.assertEqual([r for r in records(app) if r and r[0] == "create"], [])

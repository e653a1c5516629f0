"""Bad and hostile inputs, each a small fixture: special files where the
launcher reads and writes, folder trees that would make scans endless, limits
out of range, paths that are not text, relative paths that the system would
take elsewhere. Each case ends in a known message or launch; none may hang
(every run has a timeout).

The cases need no JVM unless they say so: they also run against the
sanitizer build (ctest label "sanitized"). Cases of the Windows program
run under Wine.
"""
import os
import unittest

from fakejvm import make_java_home, named, record_env
from harness import LIST_SEP, LauncherTestCase, SEP, SERVICE_REFUSAL, WINDOWS, make_link_chain, program_path, skip_unless

DEFAULT = "Error in Java launcher."
# No run of a case takes more than a few seconds; a hang that comes back fails
# the case instead of holding up the suite.
TIMEOUT = 30
LAP_LIMIT = 64 * 1024 * 1024
JVM = b"tovik.jvm.path=jvm" + SEP.encode() + b"fake-jvm\n"
REFUSE = b"tovik.service.name=MyService\n"


class HostileInputTest(LauncherTestCase):
    def run_app(self, app, **kwargs):
        return app.run(timeout=TIMEOUT, **kwargs)

    def service_app(self, lap, **kwargs):
        """An app whose .lap holds `lap` (bytes) followed by a JVM that exists
        and a service name: configuration that passes ends in the refusal."""
        app = self.app(**kwargs)
        home = os.path.dirname(app.exe)
        os.makedirs(os.path.join(home, "jvm"), exist_ok=True)
        open(os.path.join(home, "jvm", "fake-jvm"), "wb").close()
        app.write_lap(lap + b"\n" + JVM + REFUSE)
        return app

    def fake_jvm(self, app):
        """A JVM file that exists but cannot be loaded: the launch gets as far
        as loading it, after the debug log is written."""
        return app.write(os.path.join("jvm", "fake-jvm"), b"")

    # ---- special files where the launcher reads and writes -------------------

    @skip_unless("linux", "win64")
    def test_a_lap_file_that_is_a_pipe_or_a_device_cannot_be_opened(self):
        cases = [("a pipe", lambda path: os.mkfifo(path)),
                 ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path)),
                 ("a link to /dev/urandom", lambda path: os.symlink("/dev/urandom", path))]
        for name, make in cases:
            with self.subTest(name):
                app = self.app()
                make(app.lap)
                self.assertFailure(self.run_app(app), "Could not open file " + program_path(app.lap))

    @skip_unless("linux", "win64")
    def test_a_lap_file_larger_than_64_megabytes_is_refused(self):
        app = self.app()
        with open(app.lap, "wb") as f:
            f.write(b"tovik.main.class=demo.Main\n")
            f.truncate(LAP_LIMIT + 1)  # sparse: no disk space taken
        self.assertFailure(self.run_app(app), "Configuration file larger than 64 MB (67108864 bytes): " +
                           program_path(app.lap))
        # A file below the limit is read as usual, up to the service refusal
        # that comes after the whole file.
        self.fake_jvm(app)
        app.write_lap(b"tovik.error.default.text=Read\n" + b"\n" * (1024 * 1024) + JVM + REFUSE)
        self.assertFailure(self.run_app(app), SERVICE_REFUSAL, default="Read")

    @skip_unless("linux", "win64")
    def test_a_debug_log_that_is_a_pipe_or_a_device_is_skipped(self):
        for name, make in (("a pipe", os.mkfifo), ("a link to /dev/full", lambda p: os.symlink("/dev/full", p))):
            with self.subTest(name):
                app = self.app()
                self.fake_jvm(app)
                make(app.path("launch.log"))
                app.write_lap("tovik.main.class=demo.Main\ntovik.jvm.path=jvm%sfake-jvm\ntovik.debug.file=launch.log\n"
                              % SEP)
                result = self.run_app(app)
                # The launch went on past the log to the loading of the JVM.
                self.assertEqual(result.code, 1, result)
                self.assertIn("Cannot load the JVM library ", result.text, result)
                self.assertFalse(os.path.isfile(app.path("launch.log")))

    @skip_unless("linux")
    def test_a_java_home_whose_release_file_is_a_pipe_or_a_device_is_left_out(self):
        for name, make in (("a pipe", os.mkfifo), ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p))):
            with self.subTest(name):
                app = self.app()
                os.makedirs(app.path("jdk/lib/server"))
                app.write("jdk/lib/server/libjvm.so", b"")
                make(app.path("jdk/release"))
                # No installed JVM is acceptable: the JAVA_HOME home is tried,
                # and its release file is not read.
                app.write_lap("tovik.main.class=demo.Main\ntovik.min.java.version=999\n")
                result = self.run_app(app, env={"JAVA_HOME": app.path("jdk")})
                self.assertNoAcceptableJvm(result)
                # The home is named among those found, with why it was left out.
                self.assertTrue(any(line.startswith("Found: " + app.path("jdk") + ": ")
                                    for line in result.text.split("\n")), result)

    # ---- folder scans ---------------------------------------------------------

    def debug_dump(self, app):
        """The record as the debug log shows it, after a launch that gets as far
        as loading the (fake) JVM."""
        with open(app.path("launch.log"), "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        dumps = [l for l in lines if l.startswith("The properties chosen: ")]
        self.assertEqual(len(dumps), 1, lines)
        return dumps[0]

    @skip_unless("linux", "win64")
    def test_a_chain_with_two_links_per_level_is_scanned_once_per_folder(self):
        # Every folder has three names in its parent: walked once per name, 20
        # levels would be 3^20 folders.
        app = self.app()
        make_link_chain(app.path("chain"), 20)
        self.fake_jvm(app)
        app.write_lap("tovik.main.class=demo.Main\n"
                      "tovik.classpath.jars.dir.recursive=chain\ntovik.library.path.dir.recursive=chain\n"
                      "tovik.jvm.path=jvm%sfake-jvm\ntovik.debug.file=launch.log\n" % SEP)
        result = self.run_app(app)
        self.assertIn("Cannot load the JVM library ", result.text, result)
        dump = self.debug_dump(app)
        jars = dump.split(",m_jarsInClasspath=")[1].split(",m_libraryPath=")[0]
        names = sorted(os.path.basename(p.replace("\\", "/")) for p in jars.split(LIST_SEP) if p)
        self.assertEqual(names, sorted("level-%d.jar" % i for i in range(21)))
        libraries = dump.split(",m_libraryPath=")[1].split(",m_debugFile=")[0]
        self.assertEqual(len([p for p in libraries.split(LIST_SEP) if p]), 1 + 3 * 20)

    # ---- limits out of range --------------------------------------------------

    @skip_unless("win64")
    def test_negative_heap_limits_are_no_limits(self):
        # The test JVM records the options it receives.
        cases = [
            ("max upper limit", "tovik.memory.max.lower.limit=65536\ntovik.memory.max.upper.limit=-1\n",
             ["-Xmx65536k"]),
            ("max lower limit", "tovik.memory.max.lower.limit=-65536\n", []),
            ("init upper limit", "tovik.memory.max.lower.limit=65536\ntovik.memory.init.lower.limit=1024\n"
                                 "tovik.memory.init.upper.limit=-1\n", ["-Xmx65536k", "-Xms1024k"]),
        ]
        for name, lap, heap in cases:
            with self.subTest(name):
                app = self.app()
                make_java_home(app)
                app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n" + lap)
                result = self.run_app(app, env=record_env(app))
                self.assertEqual(result.code, 0, result)
                options = [r[1] for r in named(app, "option")]
                self.assertEqual([o for o in options if o.startswith(("-Xmx", "-Xms"))], heap, options)

    # ---- relative paths --------------------------------------------------------

    @skip_unless("linux", "win64")
    def test_a_relative_jvm_path_is_loaded_from_the_home(self):
        # An empty file: loading it fails, and the message names the path
        # that was loaded. Handed over as written, the name alone would be
        # searched in the system's folders, and the relative path taken below
        # the working folder.
        library = "libjvm.so" if not WINDOWS else "jvm.dll"
        cases = [("a bare name", library, library),
                 ("a path below the home, with a working folder", "jvm%sfake-jvm" % SEP, "jvm/fake-jvm")]
        for name, configured, relative in cases:
            with self.subTest(name):
                app = self.app()
                app.write(relative, b"")
                os.makedirs(app.path("work"))
                app.write_lap("tovik.main.class=demo.Main\ntovik.jvm.path=%s\ntovik.working.dir=work\n" % configured)
                result = self.run_app(app, cwd=app.path("work"))
                loaded = program_path(app.path(relative))
                if WINDOWS:
                    loaded = loaded.lower()
                self.assertEqual(result.code, 1, result)
                self.assertTrue(result.text.startswith(DEFAULT + " Cannot load the JVM library " + loaded + ": "),
                                result)

    @skip_unless("win64")
    def test_a_relative_java_home_works_in_a_folder_deeper_than_260_characters(self):
        deep = "/".join(["folder-%02d-of-a-deeply-nested-installation" % i for i in range(8)])
        app = self.app(subdir=deep)
        self.assertGreater(len(program_path(app.exe)), 300)
        home = make_java_home(app, home=os.path.join(deep, "jre"))
        self.assertTrue(os.path.isdir(home))
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n")
        result = self.run_app(app, env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(len(named(app, "create")), 1)

    # ---- messages ---------------------------------------------------------------

    @skip_unless("win64")
    def test_the_systems_reason_names_the_file_instead_of_a_placeholder(self):
        # Error 193: "Bad EXE format for %1." under Wine, "%1 is not a valid
        # Win32 application." on Windows.
        app = self.app()
        app.write("jvm.dll", b"not a library\n")
        app.write_lap("tovik.main.class=demo.Main\ntovik.jvm.path=jvm.dll\n")
        result = self.run_app(app)
        library = program_path(app.path("jvm.dll")).lower()
        self.assertEqual(result.code, 1, result)
        self.assertTrue(result.text.startswith(DEFAULT + " Cannot load the JVM library %s: error 193: " % library),
                        result)
        self.assertNotIn("%1", result.text)
        self.assertEqual(result.text.count(library), 2, result)

    # ---- names that are no text --------------------------------------------------

    @skip_unless("linux")
    def test_a_folder_whose_name_is_not_utf8_holds_a_lap_file_that_is_read(self):
        # The folder's name is the bytes FF FE; once it was read as U+FFFD
        # twice and the file was "not there".
        app = self.service_app(b"tovik.error.default.text=Read", subdir="\udcff\udcfe")
        self.assertTrue(os.path.isfile(os.fsencode(app.lap)))
        self.assertIn(b"/\xff\xfe/", os.fsencode(app.lap))
        self.assertFailure(self.run_app(app), SERVICE_REFUSAL, default="Read")


if __name__ == "__main__":
    unittest.main()

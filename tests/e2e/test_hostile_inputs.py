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

from harness import LauncherTestCase, SEP, WINDOWS, PLATFORM, program_path, skip_unless

DEFAULT = "Error in Java launcher."
SERVICE = "Use the TovikConsole32.exe or TovikConsole64.exe for Windows services."
# No run of a case takes more than a few seconds; a hang that comes back fails
# the case instead of holding up the suite.
TIMEOUT = 30
LAP_LIMIT = 64 * 1024 * 1024
JVM = b"tovik.jvm.path=jvm" + SEP.encode() + b"fake-jvm\n"
REFUSE = b"tovik.service.name=MyService\n"


class HostileInputTest(LauncherTestCase):
    def run_app(self, app, **kwargs):
        return app.run(timeout=TIMEOUT, **kwargs)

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
        self.assertFailure(self.run_app(app), SERVICE, default="Read")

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
                self.assertFailure(self.run_app(app, env={"JAVA_HOME": app.path("jdk")}),
                                   "No acceptable JVMs were found.")


if __name__ == "__main__":
    unittest.main()

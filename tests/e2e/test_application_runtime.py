"""The Java runtime that ships with the application: a program whose .lap
names neither tovik.jvm.path nor tovik.java.home.path runs on the runtime in
its home's "runtime" folder, before any installed Java; a configured path still
wins; a runtime folder without a JVM the program can load is refused with the
folder named. On Linux the runtime is a copy of the real OpenJDK 17, under Wine
a Java home made of the project's test JVM."""
import os
import shutil
import subprocess
import tempfile
import unittest

from fakejvm import make_java_home, named, record_env
from harness import (JDK17, PLATFORM, SANITIZED, App, LauncherTestCase, ProbeJarTestCase, skip_unless,
                     to_windows_path, wine_reg)
from test_jvm_selection import ROOTS, pe_image


def elf_image(machine):
    """The start of a Linux library of the given ELF machine number."""
    image = bytearray(64)
    image[0:4] = b"\x7fELF"
    image[4:7] = b"\x02\x01\x01"
    image[18:20] = machine.to_bytes(2, "little")
    return bytes(image)


def read_log(app):
    with open(app.path("debug.log"), encoding="utf-8") as f:
        return f.read()


@unittest.skipUnless(PLATFORM == "linux" and not SANITIZED, "the real JVM runs with the Linux build")
@unittest.skipUnless(os.path.exists(os.path.join(JDK17, "bin", "javac")), "no JDK at " + JDK17)
class LinuxRuntimeTest(ProbeJarTestCase):
    """One application home with a copy of OpenJDK 17 as its runtime and two
    programs: one in the home, one in its bin folder."""

    work_prefix = "tovik-runtime-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = App(root=tempfile.mkdtemp(prefix="tovik-runtime-app-"))
        cls.in_bin = App(root=cls.home.root, subdir="bin")
        # A copy, not a link: the JVM must find everything of its own below
        # the application's folder.
        subprocess.run(["cp", "-a", JDK17, cls.home.path("runtime")], check=True)
        os.makedirs(cls.home.path("lib"))
        shutil.copy(cls.jar, cls.home.path("lib/probe.jar"))

    @classmethod
    def tearDownClass(cls):
        cls.home.close()
        super().tearDownClass()

    def write_laps(self, extra=""):
        lap = ("tovik.main.class=probe.PrintArgs\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n"
               "-Dprobe.props=java.home,java.version\ntovik.debug.file=${SELF_HOME}/debug.log\n" + extra)
        for app in (self.home, self.in_bin):
            app.write_lap(lap)
        self.addCleanup(lambda: os.path.exists(self.home.path("debug.log")) and os.remove(self.home.path("debug.log")))

    def java_home_of(self, app):
        # JAVA_HOME names the installed JDK: the application's runtime comes first.
        result = app.run(env={"JAVA_HOME": JDK17}, timeout=60)
        self.assertEqual(result.code, 0, result)
        values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
        return values["prop java.home"]

    def test_the_runtime_is_taken_without_configuration(self):
        runtime = self.home.path("runtime")
        self.write_laps()
        for app in (self.home, self.in_bin):
            with self.subTest(program=os.path.relpath(app.exe, self.home.root)):
                self.assertEqual(os.path.realpath(self.java_home_of(app)), os.path.realpath(runtime))
                log = read_log(self.home)
                self.assertIn("The chosen JVM: m_jvmPath=%s/lib/server/libjvm.so" % runtime, log)
                self.assertIn("JVM choice: Chosen: %s/lib/server/libjvm.so (in the application's own Java runtime %s, "
                              "as neither tovik.jvm.path nor tovik.java.home.path is set)" % (runtime, runtime), log)
                os.remove(self.home.path("debug.log"))

    def test_the_version_bounds_do_not_turn_it_away(self):
        self.write_laps("tovik.min.java.version=99\ntovik.java.bundle=require_jre\n")
        self.assertEqual(os.path.realpath(self.java_home_of(self.home)), os.path.realpath(self.home.path("runtime")))
        self.assertIn("JVM choice: The version bounds and the bundle setting are not applied to the application's "
                      "own runtime", read_log(self.home))

    def test_a_configured_java_home_wins(self):
        self.write_laps("tovik.java.home.path=%s\n" % JDK17)
        self.assertEqual(self.java_home_of(self.home), JDK17)


@skip_unless("linux")
class LinuxBrokenRuntimeTest(LauncherTestCase):
    def test_refusals_name_the_folder(self):
        cases = [
            ("empty", {}, "A JVM could not be found in the application's Java runtime {}: it has neither "
                          "lib/client/libjvm.so nor lib/server/libjvm.so"),
            ("server only asked", {"lib/client/libjvm.so": elf_image(62)},
             "The server JVM could not be found in the application's Java runtime {}: it has no lib/server/libjvm.so"),
            ("another machine", {"lib/server/libjvm.so": elf_image(3)},
             "The application's Java runtime {} is built for i386 (lib/server/libjvm.so), this program loads amd64"),
        ]
        for name, files, message in cases:
            with self.subTest(name):
                app = self.app()
                os.makedirs(app.path("runtime"))
                for relative, data in files.items():
                    app.write("runtime/" + relative, data)
                lap = "tovik.main.class=demo.Main\n"
                if name == "server only asked":
                    lap += "tovik.bin.jvm.dir=server\n"
                app.write_lap(lap)
                # The installed JDK (and JAVA_HOME) are there: none is taken
                # in place of the application's broken runtime.
                self.assertFailure(app.run(env={"JAVA_HOME": JDK17}), message.format(app.path("runtime")))


@skip_unless("win64")
class WineRuntimeTest(LauncherTestCase):
    """The test JVM as the application's runtime, with an installed Java in
    the registry (and JAVA_HOME) that must not be taken."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wine_reg("delete", ROOTS[3], "/f")
        cls.installed = App()
        home = make_java_home(cls.installed, home="installed-jdk", splash=False, runtimes=())
        cls.installed_home = to_windows_path(home)
        if wine_reg("add", ROOTS[3] + r"\21.0.1", "/v", "JavaHome", "/t", "REG_SZ", "/d", cls.installed_home, "/f"):
            raise RuntimeError("reg add failed for the installed test JVM")

    @classmethod
    def tearDownClass(cls):
        wine_reg("delete", ROOTS[3], "/f")
        cls.installed.close()
        super().tearDownClass()

    def run_app(self, app, lap):
        app.write_lap(lap)
        env = record_env(app)
        env["JAVA_HOME"] = self.installed_home
        return app.run(env=env)

    def test_the_runtime_is_taken_before_the_registry(self):
        app = self.app(subdir="bin")
        runtime = make_java_home(app, home="runtime", splash=False, runtimes=())
        result = self.run_app(app, "tovik.main.class=demo.Main\ntovik.debug.file=debug.log\n")
        self.assertEqual(result.code, 0, result)
        self.assertEqual(len(named(app, "call")), 1, result)
        log = read_log(app)
        library = to_windows_path(runtime) + "\\bin\\server\\jvm.dll"
        self.assertIn("The chosen JVM: m_jvmPath=" + library, log)
        self.assertIn("JVM choice: Chosen: %s (in the application's own Java runtime %s, as neither tovik.jvm.path "
                      "nor tovik.java.home.path is set)" % (library, to_windows_path(runtime)), log)

    def test_without_a_runtime_folder_the_installed_java_is_taken(self):
        app = self.app()
        result = self.run_app(app, "tovik.main.class=demo.Main\ntovik.debug.file=debug.log\n")
        self.assertEqual(result.code, 0, result)
        self.assertEqual(len(named(app, "call")), 1, result)
        log = read_log(app)
        self.assertIn("The chosen JVM: m_jvmPath=" + self.installed_home + "\\bin\\server\\jvm.dll", log)
        self.assertIn("JVM choice: No runtime folder of the application at " + to_windows_path(app.path("runtime")),
                      log)

    def test_a_runtime_it_cannot_load_is_refused(self):
        cases = [
            ("empty", None, "A JVM could not be found in the application's Java runtime {}: it has neither "
                            "bin\\client\\jvm.dll nor bin\\server\\jvm.dll"),
            ("x86", pe_image(0x14C),
             "The application's Java runtime {} is built for i386 (bin\\server\\jvm.dll), this program loads amd64"),
        ]
        for name, image, message in cases:
            with self.subTest(name):
                app = self.app()
                os.makedirs(app.path("runtime"))
                if image:
                    app.write("runtime/bin/server/jvm.dll", image)
                result = self.run_app(app, "tovik.main.class=demo.Main\n")
                self.assertFailure(result, message.format(to_windows_path(app.path("runtime"))))
                self.assertEqual(named(app, "call"), [], result)


if __name__ == "__main__":
    unittest.main()

"""JVM options that users and administrators add without touching the
program, on the real JVM: JDK_JAVA_OPTIONS, the installation's .vmoptions
file beside the program and the user's in ${XDG_CONFIG_HOME}/<program>/, in
that order after the configuration's own options; their format and
failures."""
import os
import shutil
import subprocess
import time
import unittest

from harness import ProbeJarTestCase, BUILD_DIR, JDK17, LauncherTestCase, PLATFORM, SOURCE_DIR
from fakejvm import named

JAVA_HOME = JDK17
JAVAC = os.path.join(JAVA_HOME, "bin", "javac")
TEST_JVM = os.path.join(BUILD_DIR, "fixtures", "bin", "testjvm.so")
MB = 1 << 20
NOTE = "NOTE: Picked up JDK_JAVA_OPTIONS: "


@unittest.skipUnless(PLATFORM == "linux", "the real JVM runs with the Linux build")
@unittest.skipUnless(os.path.exists(JAVAC), "no JDK at " + JAVA_HOME)
class VmOptionsLinuxTest(ProbeJarTestCase):
    work_prefix = "tovik-vmoptions-"

    def java_app(self, extra_lap="", name="report"):
        app = self.app(name=name)
        os.makedirs(app.path("lib"))
        shutil.copy(self.jar, app.path("lib/probe.jar"))
        app.write_lap("tovik.main.class=probe.PrintArgs\ntovik.java.home.path=%s\n"
                      "tovik.classpath.jars.dir=${SELF_HOME}/lib\n%s" % (JAVA_HOME, extra_lap))
        # The user's settings folder of this test, never the real one.
        app.config = app.path("config")
        os.makedirs(app.config)
        return app

    def env(self, app, **extra):
        env = {"XDG_CONFIG_HOME": app.config, "HOME": app.path("home"), "JDK_JAVA_OPTIONS": None}
        env.update(extra)
        return env

    def run_app(self, app, env, timeout=60):
        # None removes a variable from the environment the program gets.
        full = dict(os.environ)
        for key, value in env.items():
            if value is None:
                full.pop(key, None)
            else:
                full[key] = value
        proc = subprocess.run([app.exe], cwd=app.path(), env=full, capture_output=True, timeout=timeout)
        proc.out = proc.stdout.decode("utf-8", "replace")
        proc.err = proc.stderr.decode("utf-8", "replace")
        return proc

    def values(self, proc):
        out = {}
        for line in proc.out.splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                out[key] = value
        return out

    def user_file(self, app, name="report"):
        return os.path.join(app.config, name, name + ".vmoptions")

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def test_a_property_from_each_source_and_the_last_one_wins(self):
        app = self.java_app("-Dprobe.props=from.env,from.lap,from.installation,from.user,who,tovik.vmoptions.user\n"
                            "-Dfrom.lap=1\n-Dwho=lap\n-Xmx64m\n")
        self.write(app.path("report.vmoptions"), "-Dfrom.installation=1\n-Dwho=installation\n-Xmx96m\n")
        self.write(self.user_file(app), "-Dfrom.user=1\n-Dwho=user\n-Xmx128m\n")
        env = self.env(app, JDK_JAVA_OPTIONS="-Dfrom.env=1 -Dwho=env -Xmx32m")
        # Each source taken away in turn, the closest to the machine first.
        steps = [("user", 128), ("installation", 96), ("lap", 64)]
        for who, heap_mb in steps:
            with self.subTest(who):
                proc = self.run_app(app, env)
                self.assertEqual(proc.returncode, 0, proc)
                v = self.values(proc)
                self.assertEqual(v["prop who"], who, proc)
                # The JVM reports the heap less one survivor space.
                max_memory = int(v["maxMemory"])
                self.assertGreater(max_memory, heap_mb * MB * 0.8, proc)
                self.assertLessEqual(max_memory, heap_mb * MB, proc)
                self.assertEqual(v["prop from.env"], "1")
                self.assertEqual(v["prop from.lap"], "1")
                self.assertEqual(v["prop tovik.vmoptions.user"], self.user_file(app))
                if who == "user":
                    self.assertEqual(v["prop from.installation"], "1")
                    self.assertEqual(v["prop from.user"], "1")
                    os.remove(self.user_file(app))
                elif who == "installation":
                    self.assertEqual(v["prop from.user"], "null")
                    os.remove(app.path("report.vmoptions"))
        # Only JDK_JAVA_OPTIONS left with the property: the .lap file's comes after it.
        app.write_lap(open(app.lap).read().replace("-Dwho=lap\n-Xmx64m\n", ""))
        proc = self.run_app(app, env)
        v = self.values(proc)
        self.assertEqual(v["prop who"], "env", proc)
        self.assertLessEqual(int(v["maxMemory"]), 32 * MB, proc)

    def test_a_computed_initial_heap_above_a_files_maximum_is_lowered(self):
        # Without the lowering the JVM refuses to start ("Initial heap size set
        # to a larger value than the maximum heap size").
        app = self.java_app("tovik.memory.max.lower.limit=262144\ntovik.memory.init.lower.limit=131072\n")
        self.write(app.path("report.vmoptions"), "-Xmx48m\n")
        proc = self.run_app(app, self.env(app))
        self.assertEqual(proc.returncode, 0, proc)
        self.assertLessEqual(int(self.values(proc)["maxMemory"]), 48 * MB, proc)

    def test_the_users_folder_key_and_its_empty_value(self):
        default = self.user_file
        cases = [
            ("default", "", default),
            ("the key", "tovik.vmoptions.user.dir=${SELF_HOME}/prefs\n",
             lambda app: app.path("prefs/report.vmoptions")),
            ("a relative key", "tovik.vmoptions.user.dir=prefs\n", lambda app: app.path("prefs/report.vmoptions")),
            ("off", "tovik.vmoptions.user.dir=\n", None),
        ]
        for name, lap, where in cases:
            with self.subTest(name):
                app = self.java_app("-Dprobe.props=tovik.vmoptions.user,from.user\n" + lap)
                if where:
                    self.write(where(app), "-Dfrom.user=yes\n")
                # A file in the default place counts only when that is the place.
                if where is not default:
                    self.write(self.user_file(app), "-Dfrom.user=default-place\n")
                proc = self.run_app(app, self.env(app))
                self.assertEqual(proc.returncode, 0, proc)
                v = self.values(proc)
                self.assertEqual(v["prop tovik.vmoptions.user"], where(app) if where else "null", proc)
                self.assertEqual(v["prop from.user"], "yes" if where else "null", proc)

    def test_xdg_rules_for_the_users_folder(self):
        app = self.java_app("-Dprobe.props=tovik.vmoptions.user\n")
        home = app.path("home")
        cases = [
            ("XDG_CONFIG_HOME", {"XDG_CONFIG_HOME": app.config}, self.user_file(app)),
            ("relative XDG_CONFIG_HOME is ignored", {"XDG_CONFIG_HOME": "config"},
             os.path.join(home, ".config", "report", "report.vmoptions")),
            ("HOME alone", {"XDG_CONFIG_HOME": None}, os.path.join(home, ".config", "report", "report.vmoptions")),
            ("neither", {"XDG_CONFIG_HOME": None, "HOME": None}, "null"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                proc = self.run_app(app, self.env(app, **extra))
                self.assertEqual(proc.returncode, 0, proc)
                self.assertEqual(self.values(proc)["prop tovik.vmoptions.user"], expected, proc)

    def test_format_comments_blanks_crlf_utf16_and_variables(self):
        text = ("# The administrator's options\r\n\r\n   -Dprobe.a=caf\u00e9   \r\n\t# -Dprobe.b=no\r\n"
                "-Dprobe.home=${SELF_HOME}/data\r\n-Dprobe.long=one ^\r\n  two\r\n")
        # As in the .lap file, the parts of a continued line are trimmed and
        # then joined.
        savings = [("UTF-8 CRLF", text.encode("utf-8")),
                   ("UTF-16LE", b"\xff\xfe" + text.encode("utf-16-le")),
                   ("UTF-16BE", b"\xfe\xff" + text.encode("utf-16-be")),
                   ("Latin-1", text.encode("latin-1"))]
        for name, data in savings:
            with self.subTest(name):
                app = self.java_app("-Dprobe.props=probe.a,probe.b,probe.home,probe.long\n")
                self.write(app.path("report.vmoptions"), data)
                proc = self.run_app(app, self.env(app, LC_ALL="C.UTF-8"))
                self.assertEqual(proc.returncode, 0, proc)
                v = self.values(proc)
                self.assertEqual(v["prop probe.a"], "caf\u00e9")
                self.assertEqual(v["prop probe.b"], "null")
                self.assertEqual(v["prop probe.home"], app.path("data"))
                self.assertEqual(v["prop probe.long"], "onetwo")

    def test_an_xss_and_a_class_path_in_a_file_are_the_launchers_too(self):
        app = self.java_app("-Dprobe.props=java.class.path\n-Xss1m\n")
        os.makedirs(app.path("other"))
        self.write(self.user_file(app), "-Xss3m\n-Djava.class.path=${SELF_HOME}/other\n")
        proc = self.run_app(app, self.env(app, TOVIK_DEBUG_FILE=app.path("debug.log")))
        self.assertEqual(proc.returncode, 0, proc)
        # The file's class path replaces the configuration's, extended with the found jars as it would be.
        self.assertEqual(self.values(proc)["prop java.class.path"],
                         app.path("other") + ":" + app.path("lib/probe.jar"), proc)
        log = open(app.path("debug.log"), encoding="utf-8").read()
        self.assertIn("JVM options, the user's file %s: read: -Xss3m -Djava.class.path=%s"
                      % (self.user_file(app), app.path("other")), log)
        self.assertIn("JVM options, the installation's file %s: missing" % app.path("report.vmoptions"), log)
        self.assertIn("JVM options, JDK_JAVA_OPTIONS: not set", log)

    def test_a_bad_line_stops_the_start_with_its_number(self):
        for where in ("installation", "user"):
            with self.subTest(where):
                app = self.java_app()
                path = app.path("report.vmoptions") if where == "installation" else self.user_file(app)
                self.write(path, "# memory\n-Xmx1g\n\nXss4m\n")
                proc = self.run_app(app, self.env(app))
                self.assertEqual(proc.returncode, 1, proc)
                self.assertEqual(proc.err.strip(), "Error in Java launcher. Line 4 of the JVM options file %s is not a "
                                 "JVM option (an option begins with '-'): Xss4m" % path)
                self.assertEqual(proc.out, "")

    def test_what_cannot_be_read_is_refused_by_name_without_waiting(self):
        cases = [("a folder", lambda p: os.makedirs(p)), ("a FIFO", lambda p: os.mkfifo(p))]
        if os.geteuid() != 0:
            cases.append(("no permission", lambda p: (open(p, "w").write("-Da=1\n"), os.chmod(p, 0))))
        for where in ("installation", "user"):
            for name, make in cases:
                with self.subTest(where=where, kind=name):
                    app = self.java_app()
                    path = app.path("report.vmoptions") if where == "installation" else self.user_file(app)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    make(path)
                    started = time.monotonic()
                    proc = self.run_app(app, self.env(app), timeout=30)
                    self.assertLess(time.monotonic() - started, 20)
                    self.assertEqual(proc.returncode, 1, proc)
                    self.assertEqual(proc.err.strip(), "Error in Java launcher. Cannot read the JVM options file %s: it "
                                     "is no regular file, or it cannot be opened" % path)

    def test_jdk_java_options_with_quotes_and_its_note(self):
        app = self.java_app("-Dprobe.props=q1,q2,q3\n")
        value = "-Dq1=\"a b\"  -Dq2='c  d' -Dq3=x\"y z\""
        proc = self.run_app(app, self.env(app, JDK_JAVA_OPTIONS=value))
        self.assertEqual(proc.returncode, 0, proc)
        v = self.values(proc)
        self.assertEqual((v["prop q1"], v["prop q2"], v["prop q3"]), ("a b", "c  d", "xy z"))
        self.assertEqual(proc.err.splitlines()[0], NOTE + value, proc)

    def test_jdk_java_options_refused_as_java_refuses_them(self):
        app = self.java_app()
        cases = [("-jar app.jar", "Option -jar is not allowed in environment variable JDK_JAVA_OPTIONS"),
                 ("-Da=1 com.example.Main", "Cannot specify main class in environment variable JDK_JAVA_OPTIONS"),
                 ("-Da='1", "Unmatched quote in environment variable JDK_JAVA_OPTIONS"),
                 ("--add-opens", "--add-opens requires modules to be specified")]
        for value, message in cases:
            with self.subTest(value):
                proc = self.run_app(app, self.env(app, JDK_JAVA_OPTIONS=value))
                self.assertEqual(proc.returncode, 1, proc)
                self.assertEqual(proc.err.splitlines(), [NOTE + value, "Error in Java launcher. " + message], proc)

    def test_two_word_options_reach_the_jvm_joined(self):
        # The JVM itself reads "--add-modules=X": a module it does not have is
        # its own refusal, after the note.
        app = self.java_app()
        proc = self.run_app(app, self.env(app, JDK_JAVA_OPTIONS="--add-modules java.sql"))
        self.assertEqual(proc.returncode, 0, proc)
        proc = self.run_app(app, self.env(app, JDK_JAVA_OPTIONS="--add-modules no.such.module"))
        self.assertEqual(proc.returncode, 1, proc)
        self.assertIn("Module no.such.module not found", proc.out + proc.err, proc)

    @unittest.skipUnless(os.path.exists(TEST_JVM), "no test JVM at " + TEST_JVM)
    def test_jdk_java_options_is_not_read_for_a_java_8_home(self):
        for version, read in (("1.8.0_301", False), ("11.0.2", True)):
            with self.subTest(version):
                app = self.app(name="report")
                os.makedirs(app.path("jdk/lib/server"))
                shutil.copy(TEST_JVM, app.path("jdk/lib/server/libjvm.so"))
                app.write("jdk/release", 'JAVA_VERSION="%s"\n' % version)
                app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=${SELF_HOME}/jdk\n")
                app.config = app.path("config")
                env = self.env(app, JDK_JAVA_OPTIONS="-Dfrom.env=1", TOVIK_FIXTURE_RECORD=app.path("record.txt"))
                proc = self.run_app(app, env)
                self.assertEqual(proc.returncode, 0, proc)
                options = [r[1] for r in named(app, "option")]
                self.assertEqual("-Dfrom.env=1" in options, read, options)
                self.assertEqual(NOTE in proc.err, read, proc)


if __name__ == "__main__":
    unittest.main()

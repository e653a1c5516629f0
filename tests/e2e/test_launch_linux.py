"""The Linux launcher starting real Java programs on OpenJDK: arguments,
options, class and library paths, heap, working directory, the failures of
main, exit codes and console events (SIGINT and SIGTERM)."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import ProbeJarTestCase, JDK17, VERSION, LauncherTestCase, PLATFORM, SOURCE_DIR, run

JAVA_HOME = JDK17
JAVAC = os.path.join(JAVA_HOME, "bin", "javac")


def codepoints(text):
    return " ".join("%x" % ord(c) for c in text)


@unittest.skipUnless(PLATFORM == "linux", "the real JVM runs with the Linux build")
@unittest.skipUnless(os.path.exists(JAVAC), "no JDK at " + JAVA_HOME)
class LaunchLinuxTest(ProbeJarTestCase):
    work_prefix = "tovik-java-"

    def java_app(self, main_class, extra_lap=""):
        """An application whose lib folder holds the probe jar."""
        app = self.app()
        os.makedirs(app.path("lib"))
        shutil.copy(self.jar, app.path("lib/probe.jar"))
        app.write_lap("tovik.main.class=%s\ntovik.java.home.path=%s\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n%s"
                      % (main_class, JAVA_HOME, extra_lap))
        return app

    def settings_folder(self):
        """The user's settings folder as the XDG rules name it."""
        xdg = os.environ.get("XDG_CONFIG_HOME", "")
        return xdg if xdg.startswith("/") else os.path.join(os.environ["HOME"], ".config")

    def lines(self, result):
        return result.stdout.splitlines()

    def values(self, result):
        out = {}
        for line in self.lines(result):
            if "=" in line:
                key, value = line.split("=", 1)
                out[key] = value
        return out

    def test_arguments_reach_main_unchanged_and_empty_ones_are_left_out(self):
        app = self.java_app("probe.PrintArgs", "tovik.main.argument=from lap \xe9\ntovik.main.argument=\n"
                                               "tovik.main.argument=last\n")
        args = ["plain", "", "caf\u00e9", "\u4e2d\u6587", "\U0001F600 outside BMP", "with space"]
        result = app.run(args)
        self.assertEqual(result.code, 0, result)
        v = self.values(result)
        expected = ["plain", "caf\u00e9", "\u4e2d\u6587", "\U0001F600 outside BMP", "with space", "from lap \u00e9", "last"]
        self.assertEqual(v["count"], str(len(expected)), result)
        for i, text in enumerate(expected):
            self.assertEqual(v["arg%d" % i], codepoints(text))
        self.assertEqual(v["thread"], "main")

    def test_text_in_every_language_reaches_java_intact(self):
        # A property and main arguments in Cyrillic, Japanese and emoji, from
        # a .lap file saved as UTF-8 (with and without byte-order mark) and as
        # UTF-16 in either byte order.
        greeting = "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"
        argument = "\u3053\u3093\u306b\u3061\u306f \U0001F600"
        text = ("tovik.main.class=probe.PrintArgs\ntovik.java.home.path=%s\ntovik.classpath.jars.dir=lib\n"
                "-Dprobe.props=demo.greeting\n-Ddemo.greeting=%s\ntovik.main.argument=%s\n"
                % (JAVA_HOME, greeting, argument))
        savings = [("UTF-8", text.encode("utf-8")), ("UTF-8 with byte-order mark", b"\xef\xbb\xbf" + text.encode("utf-8")),
                   ("UTF-16LE", b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")),
                   ("UTF-16BE", b"\xfe\xff" + text.encode("utf-16-be"))]
        for name, data in savings:
            with self.subTest(name):
                app = self.java_app("probe.PrintArgs")
                app.write_lap(data)
                # The JVM reads its options in the locale's encoding.
                result = app.run(["\u00e9"], env={"LC_ALL": "C.UTF-8"}, timeout=60)
                self.assertEqual(result.code, 0, result)
                v = self.values(result)
                self.assertEqual(v["count"], "2", result)
                self.assertEqual(v["arg0"], codepoints("\u00e9"))
                self.assertEqual(v["arg1"], codepoints(argument))
                self.assertEqual(v["prop demo.greeting"], greeting)

    def test_no_arguments_give_an_empty_array(self):
        result = self.java_app("probe.PrintArgs").run()
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.values(result)["count"], "0")

    def test_option_lines_process_id_and_paths(self):
        app = self.java_app("probe.PrintArgs",
                            "-Dprobe.props=probe.value,process.id,java.class.path,java.library.path\n"
                            "-Dprobe.value=hello world\n"
                            "tovik.sysprop.process.id=true\n"
                            "tovik.library.path.dir=native\n")
        os.makedirs(app.path("native"))
        result = app.run()
        self.assertEqual(result.code, 0, result)
        v = self.values(result)
        self.assertEqual(v["prop probe.value"], "hello world")
        self.assertEqual(v["prop process.id"], v["pid"])
        class_path = v["prop java.class.path"].split(":")
        self.assertIn(app.path("lib/probe.jar"), class_path)
        self.assertTrue(any(p.endswith("native") for p in v["prop java.library.path"].split(":")), v)

    def test_heap_percentage_becomes_the_maximum_heap(self):
        with open("/proc/meminfo") as f:
            total_kb = int([l for l in f if l.startswith("MemTotal:")][0].split()[1])
        expected = total_kb * 1024 * 5 // 100
        cases = [
            ("percentage alone", ""),
            # A negative limit counts as no limit: once it gave the largest
            # heap there is (-Xmx2147483647k).
            ("negative upper limit", "tovik.memory.max.upper.limit=-1\n"),
        ]
        for name, extra in cases:
            with self.subTest(name):
                result = self.java_app("probe.PrintArgs", "tovik.memory.max.total.percent=5\n" + extra).run(timeout=60)
                self.assertEqual(result.code, 0, result)
                max_memory = int(self.values(result)["maxMemory"])
                # The JVM reports the heap less one survivor space.
                self.assertGreater(max_memory, expected * 0.8, result)
                self.assertLessEqual(max_memory, expected * 1.01, result)

    def test_a_jar_named_in_latin1_is_on_the_class_path(self):
        # The name's bytes reach the JVM as they are on disk. Java itself
        # opens such a file only where its file names are Latin-1: a locale
        # of that kind is made for the run in a folder of its own.
        locales = tempfile.mkdtemp(prefix="tovik-locale-")
        self.addCleanup(shutil.rmtree, locales, True)
        made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                               os.path.join(locales, "en_US.ISO-8859-1")], capture_output=True, timeout=60)
        if not os.path.isdir(os.path.join(locales, "en_US.ISO-8859-1")):
            self.skipTest("no Latin-1 locale can be made here: %r" % made.stderr)
        app = self.app()
        os.makedirs(app.path("lib"))
        shutil.copy(self.jar, os.path.join(os.fsencode(app.path("lib")), b"caf\xe9.jar"))
        app.write_lap("tovik.main.class=probe.PrintArgs\ntovik.java.home.path=%s\n"
                      "tovik.classpath.jars.dir=lib\n-Dprobe.props=sun.jnu.encoding\n" % JAVA_HOME)
        result = app.run(env={"LOCPATH": locales, "LC_ALL": "en_US.ISO-8859-1"}, timeout=60)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.values(result)["prop sun.jnu.encoding"], "ISO-8859-1")

    def test_working_directory_and_relative_debug_log(self):
        app = self.java_app("probe.PrintArgs", "-Dprobe.props=user.dir\ntovik.working.dir=work\n"
                                               "tovik.debug.file=launch.log\n")
        os.makedirs(app.path("work"))
        result = app.run(["\u0100\U0001F600x"])
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.values(result)["prop user.dir"], app.path("work"))
        with open(app.path("work/launch.log"), "rb") as f:
            log = f.read().decode("utf-8").splitlines()
        self.assertGreater(len(log), 3, log)
        # The launcher, its machine and the configuration read come first.
        self.assertEqual(log[0], "Tovik %s, amd64 program, configuration %s (UTF-8)" % (VERSION, app.lap), log)
        self.assertTrue(log[1].startswith("The chosen JVM: m_jvmPath=" + JAVA_HOME), log)
        # Then how the JVM was chosen.
        choice = [line for line in log[3:] if not line.startswith("JVM options, ")]
        self.assertTrue(all(line.startswith("JVM choice: ") for line in choice), log)
        self.assertTrue(any(line.startswith("JVM choice: Chosen: ") for line in choice), log)
        # Then the sources of the options from outside the configuration, one line each.
        self.assertEqual([line.split(":")[0] for line in log[3 + len(choice):]],
                         ["JVM options, JDK_JAVA_OPTIONS", "JVM options, the installation's file " + app.path("demo.vmoptions"),
                          "JVM options, the user's file " + os.path.join(self.settings_folder(), "demo", "demo.vmoptions")], log)
        self.assertTrue(log[2].startswith("The properties chosen: "), log)
        # Every character, in UTF-8, and the dump goes on after it.
        self.assertTrue(log[2].endswith(",m_commandLineArguments[0]=\u0100\U0001F600x"), log[2])
        self.assertFalse(os.path.exists(app.path("launch.log")))

    def test_installed_jvm_found_without_configuration_and_logged(self):
        app = self.app()
        os.makedirs(app.path("lib"))
        shutil.copy(self.jar, app.path("lib/probe.jar"))
        app.write_lap("tovik.main.class=probe.PrintArgs\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n"
                      "tovik.debug.file=launch.log\n")
        result = app.run(["hello"])
        self.assertEqual(result.code, 0, result)
        self.assertIn("arg0=68 65 6c 6c 6f", result.stdout)
        with open(app.path("launch.log"), "rb") as f:
            log = f.read().decode("latin-1").splitlines()
        self.assertTrue(any(l.startswith("JVM choice: Found ") and "/usr/lib/jvm" in l for l in log), log)
        chosen = [l for l in log if l.startswith("JVM choice: Chosen: ")]
        self.assertEqual(len(chosen), 1, log)
        self.assertIn("/usr/lib/jvm/", chosen[0])

    def test_failures_of_the_main_class(self):
        cases = [
            ("probe.Throws", "Error occured while calling main method in Java class probe/Throws",
             "Exception in thread \"main\" java.lang.IllegalStateException: boom from main"),
            ("probe.Missing", "Error occurred while attempting to find Java class probe/Missing",
             "NoClassDefFoundError"),
            # A class without any main: nothing for the JVM to describe.
            ("probe.NoMain", "Cannot find main method in Java class.", None),
            ("probe.PrivateMain", "Cannot find main method in Java class.", None),
            # A failing static initializer is described and never swallowed (JNI's
            # FindClass already initializes the class).
            ("probe.InitFails", "Error occurred while attempting to find Java class probe/InitFails",
             "ExceptionInInitializerError"),
        ]
        for main_class, message, described in cases:
            with self.subTest(main_class=main_class):
                result = self.java_app(main_class).run()
                self.assertFailure(result, message)
                if described:
                    self.assertIn(described, result.stderr)
                else:
                    self.assertNotIn("Exception", result.stderr)

    def test_unknown_option_cannot_create_the_jvm(self):
        result = self.java_app("probe.PrintArgs", "-XX:+NoSuchOptionAtAll\n").run()
        self.assertFailure(result, "Cannot create Java VM.")

    def test_non_daemon_thread_outlives_main(self):
        result = self.java_app("probe.Outlive").run()
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.lines(result), ["main done", "worker done"])

    def test_system_exit_code_is_the_process_exit_code(self):
        for code in ("3", "0", "42"):
            with self.subTest(code=code):
                result = self.java_app("probe.Exit").run([code])
                self.assertEqual(result.code, int(code), result)
                self.assertEqual(self.lines(result), ["exiting with " + code])

    def start(self, app):
        proc = subprocess.Popen([app.exe], cwd=app.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.assertEqual(proc.stdout.readline().strip(), "ready")
        return proc

    def test_trapped_signals_call_initiate_exit_once_on_another_thread(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                proc = self.start(self.java_app("probe.Trap", "tovik.trap.console.ctrl=true\n"))
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(out.splitlines(),
                                 ["initiateExit code=0 call=1 onMain=false", "main ends called=true calls=1"], err)

    def test_without_trapping_a_signal_ends_the_program(self):
        proc = self.start(self.java_app("probe.Trap", "tovik.trap.console.ctrl=false\n"))
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=60)
        self.assertNotEqual(proc.returncode, 0)
        self.assertNotIn("initiateExit", out)


if __name__ == "__main__":
    unittest.main()

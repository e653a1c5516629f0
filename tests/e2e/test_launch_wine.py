"""The Windows launcher (under Wine) starting the test JVM library of
tests/fixtures, which records what it receives and fails on request."""
import os
import shutil
import subprocess
import unittest
import zipfile

from fakejvm import make_java_home, named, record_env, records
from harness import (PLATFORM, VERSION, LauncherTestCase, program_path, read_text, skip_unless, to_windows_path,
                     wait_for, wine_env, wine_loader, wine_loader_command)

ADDR_NO_RANDOMIZE = 0x0040000


@skip_unless("win64")
class LaunchWineTest(LauncherTestCase):
    def fake_app(self, extra_lap="", java_home="jre", **home):
        app = self.app()
        make_java_home(app, **home)
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=%s\n%s" % (java_home, extra_lap))
        return app

    def test_full_launch_records_every_step_in_order(self):
        app = self.fake_app("tovik.classpath.jars.dir=lib\n"
                            "tovik.library.path.dir=native\n"
                            "-Dprobe=one two\n"
                            "tovik.sysprop.process.id=true\n"
                            "tovik.memory.max.lower.limit=65536\n"
                            "tovik.main.argument=from lap \xe9\n"
                            "tovik.main.argument=\n"
                            "tovik.splash=splash \xe9.png\n"
                            "tovik.memory.check.limits=true\n")
        app.write("lib/a.jar", b"")
        os.makedirs(app.path("native"))
        args = ["plain", "", "caf\u00e9 \u4e2d\u6587", "\U0001F600", "with space"]
        result = app.run(args, env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.boxes, [])

        names = [r[0] for r in records(app)]
        first = names.index("create")
        # The JVM's default stack size is asked before the launch thread starts.
        self.assertEqual(names[:first], ["loaded", "splash-init", "splash-load-file", "splash-set-file-jar-name",
                                         "default-init-args"])
        self.assertEqual(names[-2:], ["call", "destroy"])
        self.assertEqual(named(app, "loaded"), [["loaded", "msvcr71.dll"]])
        # The splash file name goes through the ANSI code page (Windows-1252
        # here), not UTF-8.
        splash = named(app, "splash-load-file")[0][1]
        self.assertEqual(splash.encode("utf-8", "surrogateescape"), b"splash \xe9.png")
        self.assertEqual(named(app, "splash-set-file-jar-name")[0][2], "(null)")

        create = named(app, "create")[0]
        options = [r[1] for r in named(app, "option")]
        self.assertEqual(create, ["create", "0x00010002", str(len(options)), "0"])
        # Keys are applied before option lines, so the process id comes first.
        self.assertTrue(options[0].startswith("-Dprocess.id=") and options[0][13:].isdigit(), options)
        self.assertEqual(options[1], "-Dprobe=one two")
        # Where the user's .vmoptions file is, for the program: in the prefix's %APPDATA%.
        self.assertTrue(options[2].startswith("-Dtovik.vmoptions.user=C:\\") and
                        options[2].endswith("\\AppData\\Roaming\\demo\\demo.vmoptions"), options[2])
        self.assertEqual(options[3], "-Xmx65536k")
        # What `java` tells the JVM about the program (narrowed through the ANSI
        # code page like every option), then the paths: no list begins with an
        # empty entry, which Java would read as the current folder.
        self.assertTrue(options[4].startswith("-Dsun.java.command=com.example.Main plain caf"), options[4])
        self.assertEqual(options[5], "-Dsun.java.launcher=SUN_STANDARD")
        self.assertEqual(options[6], "-Djava.class.path=lib\\a.jar")
        self.assertEqual(options[7], "-Djava.library.path=native")
        self.assertEqual(len(options), 8)

        self.assertEqual(named(app, "find-class")[0][1], "com/example/Main")
        self.assertEqual(named(app, "get-static-method")[0][1:], ["com/example/Main", "main", "([Ljava/lang/String;)V"])
        expected = ["plain", "caf\u00e9 \u4e2d\u6587", "\U0001F600", "with space", "from lap \u00e9"]
        self.assertEqual(named(app, "new-object-array")[0][1:], [str(len(expected)), "java/lang/String", ""])
        self.assertEqual([r[1] for r in named(app, "new-string")], expected)
        self.assertEqual(named(app, "new-string")[2][2], "2")  # UTF-16 units of the one character
        self.assertEqual(named(app, "call")[0],
                         ["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main", str(len(expected))]
                         + expected)

    def test_main_arguments_from_a_lap_file_in_every_encoding_reach_java_intact(self):
        argument = "\u041f\u0440\u0438\u0432\u0435\u0442 \u3053\u3093\u306b\u3061\u306f \U0001F600"
        text = "tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.main.argument=%s\n" % argument
        savings = [("UTF-8", text.encode("utf-8")), ("UTF-8 with byte-order mark", b"\xef\xbb\xbf" + text.encode("utf-8")),
                   ("UTF-16LE", b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")),
                   ("UTF-16BE", b"\xfe\xff" + text.encode("utf-16-be"))]
        for name, data in savings:
            with self.subTest(name):
                app = self.fake_app()
                app.write_lap(data)
                result = app.run(env=record_env(app))
                self.assertEqual(result.code, 0, result)
                self.assertEqual([r[1] for r in named(app, "new-string")], [argument])

    def test_splash_name_is_narrowed_through_the_ansi_code_page(self):
        app = self.fake_app("tovik.splash=logo.png\n")
        result = app.run(env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(named(app, "splash-load-file"), [["splash-load-file", "logo.png"]])
        self.assertEqual(named(app, "splash-set-file-jar-name"), [["splash-set-file-jar-name", "logo.png", "(null)"]])

    def test_no_splash_without_the_key_or_the_library(self):
        for lap, splash in (("", True), ("tovik.splash=logo.png\n", False)):
            with self.subTest(lap=lap, splash=splash):
                app = self.fake_app(lap, splash=splash)
                result = app.run(env=record_env(app))
                self.assertEqual(result.code, 0, result)
                self.assertEqual([r for r in records(app) if r[0].startswith("splash")], [])

    def test_c_runtime_preload(self):
        cases = [(("msvcr71.dll",), ["msvcr71.dll"]), (("msvcr100.dll",), ["msvcr100.dll"]),
                 (("msvcr71.dll", "msvcr100.dll"), ["msvcr71.dll"]), ((), [])]
        for present, loaded in cases:
            with self.subTest(present=present):
                app = self.fake_app(runtimes=present)
                result = app.run(env=record_env(app))
                self.assertEqual(result.code, 0, result)
                self.assertEqual([r[1] for r in named(app, "loaded")], loaded)

    def test_each_failing_step_shows_its_message(self):
        cases = [
            ("create", "Cannot create Java VM."),
            ("create-exception", "Error occurred while creating Java VM."),
            ("find-class-exception", "Error occurred while attempting to find Java class com/example/Main"),
            ("no-class", "Cannot find main Java class com/example/Main"),
            ("method-exception", "Error occurred while getting main method in Java class com/example/Main"),
            ("no-method", "Cannot find main method in Java class."),
            ("no-array", "Error creating new object array to hold command line arguments."),
            ("arguments-exception",
             "Error occurred while setting command line arguments for the Java class com/example/Main"),
            ("main-exception", "Error occured while calling main method in Java class com/example/Main"),
        ]
        for failure, message in cases:
            with self.subTest(failure=failure):
                app = self.fake_app()
                result = app.run(["x"], env=record_env(app, failure=failure))
                self.assertFailure(result, message)
                self.assertEqual(result.caption, program_path(app.exe))
                self.assertEqual(named(app, "destroy"), [])

    def test_exit_code_of_the_java_program(self):
        app = self.fake_app()
        result = app.run(env=record_env(app, main="exit:3"))
        self.assertEqual(result.code, 3, result)
        self.assertEqual(result.boxes, [])

    def test_jvm_library_needs_the_java_homes_bin_folder(self):
        # Without the library that only bin holds, jvm.dll cannot load: the
        # message names the path and the system's reason.
        app = self.fake_app(runtime_import=False)
        result = app.run(env=record_env(app))
        jvm = to_windows_path(app.path("jre")) + "\\bin\\server\\jvm.dll"  # the configured home, taken in full
        self.assertEqual(result.code, 1, result)
        self.assertTrue(result.text.startswith("Error in Java launcher. Cannot load the JVM library " + jvm + ": error 126"),
                        result)
        self.assertEqual(named(app, "create"), [])

    def test_jvm_path_takes_the_libraries_of_its_installation(self):
        # A JVM configured by its library path has no Java home; when the library
        # stands in <home>\bin\<type>, that home's bin folder serves it: the C
        # run-time import resolves, the run-time is preloaded, the splash shown.
        app = self.app()
        make_java_home(app, "jdk")
        app.write_lap("tovik.main.class=Main\ntovik.jvm.path=jdk\\bin\\server\\jvm.dll\ntovik.splash=logo.png\n")
        result = app.run(env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(named(app, "loaded"), [["loaded", "msvcr71.dll"]])
        self.assertEqual(named(app, "splash-load-file"), [["splash-load-file", "logo.png"]])

    def test_jvm_path_outside_an_installation_loads_nothing_beside_it(self):
        # Nothing is looked for relative to an empty Java home (that would be
        # \bin at the root of the current drive).
        app = self.app()
        make_java_home(app, "jdk")
        os.makedirs(app.path("custom"))
        shutil.copy(app.path("jdk/bin/server/jvm.dll"), app.path("custom/jvm.dll"))
        # The library the test JVM imports, found in the current directory.
        shutil.copy(app.path("jdk/bin/testjvmrt.dll"), app.path("testjvmrt.dll"))
        app.write_lap("tovik.main.class=Main\ntovik.jvm.path=custom\\jvm.dll\ntovik.splash=logo.png\n")
        result = app.run(env=record_env(app))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(named(app, "loaded"), [])
        self.assertEqual([r for r in records(app) if r[0].startswith("splash")], [])
        self.assertEqual(len(named(app, "create")), 1)

    def test_jvm_path_without_the_entry_point(self):
        app = self.fake_app()
        app.write_lap("tovik.main.class=Main\ntovik.jvm.path=jre\\bin\\splashscreen.dll\n")
        result = app.run(env=record_env(app))
        # The relative path is taken against the home (and kept in lower case).
        library = to_windows_path(app.path("jre/bin/splashscreen.dll")).lower()
        self.assertFailure(result, "The JVM library " + library + " has no entry point JNI_CreateJavaVM.")

    def test_working_directory_and_debug_log(self):
        app = self.fake_app("tovik.working.dir=work\ntovik.debug.file=launch.log\n", java_home="${SELF_HOME}\\jre")
        os.makedirs(app.path("work"))
        result = app.run(["\u0100\U0001F600x"], env=record_env(app))
        self.assertEqual(result.code, 0, result)
        with open(app.path("work/launch.log"), "rb") as f:
            log = f.read()
        lines = log.split(b"\r\n")
        self.assertEqual(lines[-1], b"", log)  # every line ended by CR LF
        self.assertEqual(len(lines), 8, log)
        # The launcher, its machine and the configuration read come first.
        self.assertEqual(lines[0].decode("utf-8"), "Tovik %s, %s program, configuration %s (UTF-8)" % (
            VERSION, "amd64" if PLATFORM == "win64" else "i386", program_path(app.lap)), log)
        self.assertTrue(lines[1].startswith(b"The chosen JVM: m_jvmPath="), log)
        self.assertTrue(lines[2].startswith(b"The properties chosen: "), log)
        # Every character, in UTF-8.
        self.assertTrue(lines[2].endswith(",m_commandLineArguments[0]=\u0100\U0001F600x".encode("utf-8")), log)
        self.assertTrue(lines[3].startswith(b"JVM choice: Chosen: ") and b"in the configured Java home" in lines[3], log)
        # Then the sources of the options from outside the configuration.
        self.assertEqual(lines[4], b"JVM options, JDK_JAVA_OPTIONS: not set", log)
        self.assertEqual(lines[5].decode("utf-8"), "JVM options, the installation's file %s: missing"
                         % program_path(app.path("demo.vmoptions")), log)
        self.assertTrue(lines[6].startswith(b"JVM options, the user's file "), log)

    def test_main_kinds_of_jdk_25(self):
        cases = [("static", "([Ljava/lang/String;)V", False), ("static-noargs", "()V", False),
                 ("instance", "([Ljava/lang/String;)V", True), ("instance-noargs", "()V", True)]
        for kind, signature, instance in cases:
            with self.subTest(kind=kind):
                app = self.fake_app()
                env = record_env(app)
                env["TOVIK_TESTJVM_MAIN_KIND"] = kind
                result = app.run(["x"], env=env)
                self.assertEqual(result.code, 0, result)
                calls = named(app, "call")
                self.assertEqual([c[3] for c in calls], [signature])
                self.assertEqual(len(named(app, "new-object")), 1 if instance else 0)
        for kind, message in [("none", "Cannot find main method in Java class."),
                              ("private", "Cannot find main method in Java class."),
                              ("no-constructor", "The instance main method needs a non-private constructor without "
                                                 "arguments in Java class com/example/Main")]:
            with self.subTest(kind=kind):
                app = self.fake_app()
                env = record_env(app)
                env["TOVIK_TESTJVM_MAIN_KIND"] = kind
                self.assertFailure(app.run(env=env), message)
                self.assertEqual(named(app, "call"), [])

    def write_jar(self, app, relative, manifest):
        with zipfile.ZipFile(app.path(relative), "w", zipfile.ZIP_DEFLATED) as jar:
            jar.writestr("META-INF/MANIFEST.MF", manifest)
            jar.writestr("com/example/App.class", b"\xca\xfe\xba\xbe")
            jar.writestr("splash.png", b"image bytes")

    def test_main_jar(self):
        app = self.fake_app()
        app.write_lap("tovik.java.home.path=jre\ntovik.main.jar=app.jar\ntovik.classpath.jars.dir=lib\n")
        app.write("lib/more.jar", b"")
        self.write_jar(app, "app.jar", "Manifest-Version: 1.0\r\nMain-Class: com.example.App\r\n"
                                       "Add-Opens: java.base/java.lang\r\nSplashScreen-Image: splash.png\r\n\r\n")
        result = app.run(["x"], env=record_env(app))
        self.assertEqual(result.code, 0, result)
        jar = to_windows_path(app.path("app.jar"))
        options = [r[1] for r in named(app, "option")]
        self.assertIn("-Djava.class.path=%s;lib\\more.jar" % jar, options)
        self.assertIn("-Dsun.java.command=%s x" % jar, options)
        self.assertEqual(named(app, "splash-load-memory"), [["splash-load-memory", "image bytes", "11"]])
        calls = named(app, "call")
        self.assertEqual(calls[0][1:3], ["sun/launcher/LauncherHelper", "addExportsOrOpens"])
        self.assertEqual(calls[0][5:], ["java.base/java.lang", "1"])
        self.assertEqual(calls[1][1:3], ["com/example/App", "main"])

    def test_main_jar_failures_show_in_the_box(self):
        app = self.fake_app()
        app.write_lap("tovik.java.home.path=jre\ntovik.main.jar=app.jar\n")
        self.assertFailure(app.run(env=record_env(app)), "Unable to access jarfile " + to_windows_path(app.path("app.jar")))
        self.write_jar(app, "app.jar", "Manifest-Version: 1.0\r\n\r\n")
        self.assertFailure(app.run(env=record_env(app)),
                           "no main manifest attribute, in " + to_windows_path(app.path("app.jar")))
        self.assertEqual(named(app, "create"), [])

    def test_missing_working_directory(self):
        app = self.fake_app("tovik.working.dir=nowhere\n")
        result = app.run(env=record_env(app))
        self.assertFailure(result, "Could not change directory to nowhere")
        self.assertEqual(records(app), [])


@skip_unless("win64")
class WineStartTest(LauncherTestCase):
    def test_programs_start_without_address_space_randomization(self):
        # With it, about one start in a thousand ends before the program runs
        # (scripts/wine-env). The command is the one every Wine run of the
        # tests uses, and the unit tests' CTest emulator.
        proc = subprocess.Popen(wine_loader_command() + ["cmd"], env=wine_env(), stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def program():
            try:
                return os.readlink("/proc/%d/exe" % proc.pid)
            except OSError:
                return ""

        try:
            # The process runs the script, then (with setarch) Wine's loader.
            started = wait_for(lambda: program() == wine_loader(), 60)
            personality = read_text("/proc/%d/personality" % proc.pid)
        finally:
            proc.stdin.close()
            proc.wait(timeout=60)
        self.assertTrue(started, "Wine's loader never ran: %s" % program())
        self.assertTrue(int(personality, 16) & ADDR_NO_RANDOMIZE, personality)


if __name__ == "__main__":
    unittest.main()

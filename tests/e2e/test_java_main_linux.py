"""Every Java program that `java` runs, run by the Linux launcher on the real
JVMs: main jars (Main-Class, Class-Path, Add-Opens, Launcher-Agent-Class),
the main methods of JDK 25 on JDK 17 and 25, an exception out of main that the
program's own handler sees, the main thread's -Xss stack, the names that jps
shows, and class-path wildcards. JDK 25 is optional: its tests say that they
skipped when /usr/lib/jvm/temurin-25-jdk-amd64 is absent."""
import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import JDK17, JDK25, LauncherTestCase, PLATFORM, SOURCE_DIR

SOURCES = os.path.join(SOURCE_DIR, "tests", "fixtures", "java")


def tool(home, name):
    return os.path.join(home, "bin", name)


def have(home):
    return os.path.exists(tool(home, "javac"))


def compile_to(home, out, sources, *options):
    subprocess.run([tool(home, "javac"), "-d", out] + list(options) + sources, check=True)


def make_jar(home, jar, classes, manifest=None):
    command = [tool(home, "jar"), "cf" + ("m" if manifest else ""), jar]
    if manifest:
        command.append(manifest)
    subprocess.run(command + ["-C", classes, "."], check=True)


@unittest.skipUnless(PLATFORM == "linux", "the real JVMs run with the Linux build")
@unittest.skipUnless(have(JDK17), "no JDK at " + JDK17)
class JavaMainLinuxTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="tovik-main-")
        cls.jdks = {17: JDK17}
        if have(JDK25):
            cls.jdks[25] = JDK25
        cls.build = {}
        for version, home in cls.jdks.items():
            out = os.path.join(cls.work, str(version))
            built = {}
            # The probes and the main kinds, each in a jar of its own.
            probes = os.path.join(out, "probe-classes")
            compile_to(home, probes, sorted(glob.glob(os.path.join(SOURCES, "probe", "*.java"))))
            built["probe"] = os.path.join(out, "probe.jar")
            make_jar(home, built["probe"], probes)
            kinds = os.path.join(out, "kinds-classes")
            compile_to(home, kinds, sorted(f for f in glob.glob(os.path.join(SOURCES, "kinds", "*.java"))
                                           if not f.endswith("Compact.java")))
            built["kinds"] = os.path.join(out, "kinds.jar")
            make_jar(home, built["kinds"], kinds)
            # The jar application: app.jar names dep.jar beside it.
            dep = os.path.join(out, "dep-classes")
            compile_to(home, dep, [os.path.join(SOURCES, "jarapp", "dep", "dep", "Dep.java")])
            app = os.path.join(out, "app-classes")
            compile_to(home, app, sorted(glob.glob(os.path.join(SOURCES, "jarapp", "src", "jarapp", "*.java"))),
                       "-cp", dep)
            built["app-classes"], built["dep-classes"] = app, dep
            cls.build[version] = built
        if 25 in cls.jdks:
            compact = os.path.join(cls.work, "25", "compact-classes")
            compile_to(JDK25, compact, [os.path.join(SOURCES, "kinds", "Compact.java")])
            cls.build[25]["compact"] = compact

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def each_jdk(self):
        if 25 not in self.jdks:
            print("JDK 25 not found at %s: its cases are skipped" % JDK25)
        return sorted(self.jdks.items())

    def app_with(self, version, lap, jars=()):
        app = self.app()
        os.makedirs(app.path("lib"))
        for name in jars:
            shutil.copy(self.build[version][name], app.path("lib/%s.jar" % name))
        app.write_lap("tovik.java.home.path=%s\n%s" % (self.jdks[version], lap))
        return app

    def jar_app(self, version, manifest_lines):
        """An application whose app.jar has the given manifest and dep.jar beside it."""
        app = self.app_with(version, "tovik.main.jar=app.jar\n")
        manifest = app.write("manifest.txt", "".join(line + "\n" for line in manifest_lines))
        make_jar(self.jdks[version], app.path("dep.jar"), self.build[version]["dep-classes"])
        make_jar(self.jdks[version], app.path("app.jar"), self.build[version]["app-classes"], manifest)
        return app

    def lines(self, result):
        return result.stdout.splitlines()

    # ---- main jars ----------------------------------------------------------

    def test_a_main_jar_runs_as_java_jar_runs_it(self):
        manifest = ["Main-Class: jarapp.App", "Class-Path: dep.jar", "Add-Opens: java.base/java.lang",
                    "Launcher-Agent-Class: jarapp.Agent"]
        for version, home in self.each_jdk():
            with self.subTest(jdk=version):
                app = self.jar_app(version, manifest)
                result = app.run(["a1"])
                self.assertEqual(result.code, 0, result)
                jar = app.path("app.jar")
                self.assertEqual(self.lines(result), ["dep=from dep.jar", "opened=true", "agent=ran",
                                                      "command=%s a1" % jar])
                # The same jar under `java -jar` says the same, but for the name given.
                java = subprocess.run([tool(home, "java"), "-jar", jar, "a1"], capture_output=True, text=True)
                self.assertEqual(java.stdout.splitlines()[:3], self.lines(result)[:3], java.stderr)

    def test_without_add_opens_the_package_stays_closed(self):
        app = self.jar_app(17, ["Main-Class: jarapp.App", "Class-Path: dep.jar"])
        result = app.run()
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.lines(result)[1:3], ["opened=false", "agent=null"])

    def test_jar_failures_name_the_jar(self):
        app = self.jar_app(17, ["Class-Path: dep.jar"])
        self.assertFailure(app.run(), "no main manifest attribute, in " + app.path("app.jar"))
        missing = self.app_with(17, "tovik.main.jar=lib/nothing.jar\n")
        self.assertFailure(missing.run(), "Unable to access jarfile " + missing.path("lib/nothing.jar"))
        corrupt = self.app_with(17, "tovik.main.jar=lib/corrupt.jar\n")
        corrupt.write("lib/corrupt.jar", b"PK\x03\x04 and then nothing a zip needs")
        self.assertFailure(corrupt.run(), "Invalid or corrupt jarfile " + corrupt.path("lib/corrupt.jar"))

    # ---- main methods -------------------------------------------------------

    def test_the_main_kinds_of_jdk_25_run_on_every_jdk(self):
        cases = [("kinds.InstanceMain", ["instance main(String[]) constructed args=2"]),
                 ("kinds.InstanceNoArgs", ["instance main()"]),
                 ("kinds.StaticNoArgs", ["static main()"]),
                 ("kinds.PackagePrivate", ["package-private static main(String[])"])]
        for version, _ in self.each_jdk():
            for main_class, expected in cases:
                with self.subTest(jdk=version, main_class=main_class):
                    app = self.app_with(version, "tovik.main.class=%s\ntovik.classpath.jars.dir=lib\n" % main_class,
                                        jars=["kinds"])
                    result = app.run(["x", "y"])
                    self.assertEqual(result.code, 0, result)
                    self.assertEqual(self.lines(result), expected)

    def test_a_compact_source_files_class_runs_on_jdk_25(self):
        if 25 not in self.jdks:
            self.skipTest("JDK 25 not found at " + JDK25)
        app = self.app_with(25, "tovik.main.class=Compact\n-Djava.class.path=%s\n" % self.build[25]["compact"])
        result = app.run()
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.lines(result), ["compact source file"])

    def test_an_exception_out_of_main_reaches_the_programs_handler(self):
        for version, _ in self.each_jdk():
            with self.subTest(jdk=version):
                app = self.app_with(version, "tovik.main.class=probe.Handler\ntovik.classpath.jars.dir=lib\n",
                                    jars=["probe"])
                result = app.run()
                self.assertFailure(result, "Error occured while calling main method in Java class probe/Handler")
                self.assertEqual(self.lines(result), ["handled on main: thrown out of main"])
                self.assertNotIn("IllegalArgumentException", result.stderr)  # the handler replaced the default

    # ---- the main thread's stack --------------------------------------------

    def test_xss_sizes_the_stack_that_main_runs_on(self):
        depth = "1000000"
        for version, home in self.each_jdk():
            with self.subTest(jdk=version):
                lap = "tovik.main.class=probe.Deep\ntovik.classpath.jars.dir=lib\n"
                big = self.app_with(version, lap + "-Xss512m\n", jars=["probe"]).run([depth])
                self.assertEqual(big.code, 0, big)
                self.assertEqual(self.lines(big), ["reached " + depth])
                java = subprocess.run([tool(home, "java"), "-Xss512m", "-cp", self.build[version]["probe"],
                                       "probe.Deep", depth], capture_output=True, text=True)
                self.assertEqual(java.stdout.splitlines(), ["reached " + depth])
                # Without -Xss the JVM's default stack is too small for it: the
                # depth is one that only the requested stack reaches.
                small = self.app_with(version, lap, jars=["probe"]).run([depth])
                self.assertEqual(self.lines(small), ["overflow"])

    # ---- tools that see the program -----------------------------------------

    def test_jps_names_the_program(self):
        jps = tool(JDK17, "jps")
        if not os.path.exists(jps):
            self.skipTest("no jps in " + JDK17)
        cases = [("tovik.main.class=probe.Sleeper\ntovik.classpath.jars.dir=lib\n", "probe.Sleeper")]
        for lap, name in cases:
            app = self.app_with(17, lap, jars=["probe"])
            proc = subprocess.Popen([app.exe], cwd=app.root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            try:
                self.assertEqual(proc.stdout.readline().strip(), "ready")
                listed = ""
                for _ in range(50):  # the JVM publishes its data shortly after start
                    listed = subprocess.run([jps, "-l"], capture_output=True, text=True, timeout=60).stdout
                    if "%d %s" % (proc.pid, name) in listed.splitlines():
                        break
                    time.sleep(0.1)
                self.assertIn("%d %s" % (proc.pid, name), listed.splitlines())
            finally:
                proc.communicate(timeout=60)

    def test_launcher_properties_as_java_sets_them(self):
        app = self.app_with(17, "tovik.main.class=probe.Props\ntovik.classpath.jars.dir=lib\n", jars=["probe"])
        result = app.run(["sun.java.command", "sun.java.launcher"])
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.lines(result), ["sun.java.command=probe.Props sun.java.command sun.java.launcher",
                                              "sun.java.launcher=SUN_STANDARD"])

    # ---- class path ---------------------------------------------------------

    def test_a_wildcard_entry_stands_for_the_folders_jars(self):
        app = self.app_with(17, "tovik.main.class=probe.PrintArgs\n-Djava.class.path=${SELF_HOME}/lib/*\n",
                            jars=["probe"])
        result = app.run(["w"])
        self.assertEqual(result.code, 0, result)
        self.assertIn("count=1", self.lines(result))


if __name__ == "__main__":
    unittest.main()

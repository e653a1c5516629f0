"""Smoke runs of the ARM64 windowed program under Wine for ARM64 (inside the
arm64 root, user-mode emulated: a few seconds a run, so only a few cases):
one failure box, a launch through the ARM64 test JVM with arguments and
options, and an x64 JVM in the registry left out for an ARM64 one. Everything
else is tested with the x64 program, built from the same source."""
import os
import unittest

from fakejvm import make_java_home, named, record_env
from harness import LauncherTestCase, SOURCE_DIR, program_path, skip_unless, to_windows_path, wine_reg
# The ARM64 programs' headers and imports are checked with the smoke runs too.
from test_pe_headers import ConsolePeHeadersTest, PeHeadersTest  # noqa: F401

# The x64 test JVM, from the x64 build of the same tree.
X64_FIXTURES = os.path.join(SOURCE_DIR, "build", "win64", "fixtures", "bin")
ZULU = r"HKLM\SOFTWARE\Azul Systems\Zulu"
JDK = r"HKLM\SOFTWARE\JavaSoft\JDK"


@skip_unless("arm64")
class SmokeArm64Test(LauncherTestCase):
    def test_missing_lap_file(self):
        app = self.app()
        result = app.run(timeout=600)
        self.assertFailure(result, "Could not open file " + program_path(app.lap))
        self.assertEqual(result.caption, program_path(app.exe))

    def test_launch_through_the_arm64_test_jvm(self):
        app = self.app()
        make_java_home(app)
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n-Dprobe=1\n-Xss3m\n"
                      "tovik.splash=logo.png\ntovik.main.argument=from lap\n"
                      # No user's .vmoptions file, so no -Dtovik.vmoptions.user: the options below are all.
                      "tovik.vmoptions.user.dir=\n")
        env = record_env(app)
        env["TOVIK_TESTJVM_STACK"] = "1"
        result = app.run(["caf\u00e9", "", "\U0001F600"], env=env, timeout=600)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(named(app, "loaded"), [["loaded", "msvcr71.dll"]])
        self.assertEqual(named(app, "splash-set-file-jar-name"), [["splash-set-file-jar-name", "logo.png", "(null)"]])
        self.assertEqual(named(app, "create"), [["create", "0x00010002", "4", "0"]])
        # The file's options, then what `java` tells the JVM about the program.
        options = named(app, "option")
        self.assertEqual(options[:2], [["option", "-Dprobe=1", "-"], ["option", "-Xss3m", "-"]])
        self.assertTrue(options[2][1].startswith("-Dsun.java.command=com.example.Main caf"), options)
        self.assertEqual(options[3], ["option", "-Dsun.java.launcher=SUN_STANDARD", "-"])
        self.assertEqual(len(options), 4)
        # The JVM is created on a thread with the stack -Xss asks for.
        stack = int(named(app, "stack")[0][1])
        self.assertTrue(3 << 20 <= stack < 4 << 20, stack)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main", "3",
                                               "caf\u00e9", "\U0001F600", "from lap"]])
        self.assertEqual(named(app, "destroy"), [["destroy", "main"]])

    def test_an_x64_jvm_in_the_registry_is_left_out(self):
        # The 64-bit registry view of an ARM64 machine lists x64 and ARM64
        # kits alike: the newer one here is x64, and it is left out.
        x64_jvm = os.path.join(X64_FIXTURES, "testjvm.dll")
        if not os.path.isfile(x64_jvm):
            self.skipTest("no x64 test JVM: build the win64 preset first (%s)" % x64_jvm)
        app = self.app()
        arm64_home = make_java_home(app, home="arm64-jdk", splash=False, runtimes=())
        x64_home = make_java_home(app, home="x64-jdk", splash=False, runtimes=())
        with open(x64_jvm, "rb") as source:
            app.write("x64-jdk/bin/server/jvm.dll", source.read())
        self.addCleanup(wine_reg, "delete", ZULU, "/f")
        self.addCleanup(wine_reg, "delete", JDK, "/f")
        self.assertEqual(wine_reg("add", ZULU + r"\zulu-21", "/v", "InstallationPath", "/t", "REG_SZ",
                                  "/d", to_windows_path(x64_home), "/f"), 0)
        self.assertEqual(wine_reg("add", JDK + r"\17.0.1", "/v", "JavaHome", "/t", "REG_SZ",
                                  "/d", to_windows_path(arm64_home), "/f"), 0)
        app.write_lap("tovik.main.class=com.example.Main\ntovik.debug.file=debug.log\n")
        env = record_env(app)
        env["JAVA_HOME"] = ""
        result = app.run(env=env, timeout=600)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(len(named(app, "call")), 1, result)
        with open(app.path("debug.log"), encoding="latin-1") as f:
            log = f.read()
        arm64_jvm = to_windows_path(arm64_home) + "\\bin\\server\\jvm.dll"
        self.assertIn("The chosen JVM: m_jvmPath=" + arm64_jvm, log)
        self.assertIn("Left out " + to_windows_path(x64_home) + "\\bin\\server\\jvm.dll: built for amd64, "
                      "this launcher loads arm64", log)


if __name__ == "__main__":
    unittest.main()

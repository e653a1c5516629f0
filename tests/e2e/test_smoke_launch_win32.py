"""Smoke runs of the 32-bit launcher under emulation (slow: about 50 seconds
each): a launch through the 32-bit test JVM, which proves the __stdcall JNI
declarations, and one failure box."""
import unittest

from fakejvm import make_java_home, named, record_env
from harness import LauncherTestCase, skip_unless


@skip_unless("win32")
class SmokeLaunchWin32Test(LauncherTestCase):
    def test_launch_through_the_32bit_test_jvm(self):
        app = self.app()
        make_java_home(app)
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n-Dprobe=1\n"
                      "tovik.splash=logo.png\ntovik.main.argument=from lap\n"
                      # No user's .vmoptions file, so no -Dtovik.vmoptions.user: the options below are all.
                      "tovik.vmoptions.user.dir=\n")
        result = app.run(["caf\u00e9", "", "\U0001F600"], env=record_env(app), timeout=600)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(named(app, "loaded"), [["loaded", "msvcr71.dll"]])
        self.assertEqual(named(app, "splash-set-file-jar-name"), [["splash-set-file-jar-name", "logo.png", "(null)"]])
        # The JVM's default stack size, asked through the __stdcall entry too.
        self.assertEqual(named(app, "default-init-args"), [["default-init-args", "0x00010001"]])
        self.assertEqual(named(app, "create"), [["create", "0x00010002", "3", "0"]])
        # The file's option, then what `java` tells the JVM about the program.
        options = named(app, "option")
        self.assertEqual(options[0], ["option", "-Dprobe=1", "-"])
        self.assertTrue(options[1][1].startswith("-Dsun.java.command=com.example.Main caf"), options)
        self.assertEqual(options[2], ["option", "-Dsun.java.launcher=SUN_STANDARD", "-"])
        self.assertEqual(len(options), 3)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main", "3",
                                               "caf\u00e9", "\U0001F600", "from lap"]])
        self.assertEqual(named(app, "destroy"), [["destroy", "main"]])

    def test_exception_from_main_is_reported(self):
        app = self.app()
        make_java_home(app)
        app.write_lap("tovik.main.class=a.b.Main\ntovik.java.home.path=jre\n")
        result = app.run(env=record_env(app, failure="main-exception"), timeout=600)
        self.assertFailure(result, "Error occured while calling main method in Java class a/b/Main")


if __name__ == "__main__":
    unittest.main()

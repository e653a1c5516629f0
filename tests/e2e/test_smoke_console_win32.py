"""One run of the 32-bit console program under emulation (about 50 seconds):
a launch through the 32-bit test JVM whose main throws, which shows the
launch (the __stdcall JNI calls, the arguments) and the failure line on
standard error with exit code 1, without a message box. Everything else is
tested with the 64-bit program, built from the same source."""
import unittest

from fakejvm import make_java_home, named, record_env
from harness import CONSOLE_PROGRAM, LauncherTestCase, skip_unless


@skip_unless("win32")
class SmokeConsoleWin32Test(LauncherTestCase):
    def test_a_launch_whose_main_throws_ends_with_the_failure_line(self):
        app = self.app(program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=Svc32\n")
        result = app.run(["caf\u00e9"], env=record_env(app, failure="main-exception"), timeout=600)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main",
                                               "1", "caf\u00e9"]])
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines, [
            'Exception in thread "main" test.FakeException',
            "Error in Java launcher. Error occured while calling main method in Java class com/example/Main"], result)


if __name__ == "__main__":
    unittest.main()

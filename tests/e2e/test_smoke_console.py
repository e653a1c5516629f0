"""Runs of the console program of the emulated builds (about 50 seconds
each): a launch through the test JVM of the same machine whose main throws,
which shows the launch (on 32-bit the __stdcall JNI calls, the arguments) and
the failure line on standard error with exit code 1, without a message box;
and, for ARM64, the Java program's exit code become the process's.
Everything else is tested with the x64 program, built from the same source."""
import unittest

from fakejvm import make_java_home, named, record_env
from harness import CONSOLE_PROGRAM, LauncherTestCase, skip_unless


@skip_unless("win32", "arm64")
class SmokeConsoleTest(LauncherTestCase):
    def console_app(self, lap):
        app = self.app(program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap(lap)
        return app

    def test_a_launch_whose_main_throws_ends_with_the_failure_line(self):
        app = self.console_app("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"
                               "tovik.service.name=SvcSmoke\n")
        result = app.run(["caf\u00e9"], env=record_env(app, failure="main-exception"), timeout=600)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main",
                                               "1", "caf\u00e9"]])
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines, [
            'Exception in thread "main" test.FakeException',
            "Error in Java launcher. Error occured while calling main method in Java class com/example/Main"], result)

    @skip_unless("arm64")
    def test_the_exit_code_is_the_java_programs(self):
        app = self.console_app("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n")
        result = app.run(["--verbose"], env=record_env(app, main="exit:42"), timeout=600)
        self.assertEqual(result.code, 42, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines, [], result)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main",
                                               "1", "--verbose"]])


if __name__ == "__main__":
    unittest.main()

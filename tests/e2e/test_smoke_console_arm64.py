"""Two runs of the ARM64 console program under Wine for ARM64 (emulated):
the Java program's exit code becomes the process's, and a launch whose main
throws ends with the exception, the failure line on standard error and exit
code 1, without a message box. Everything else is tested with the x64
program, built from the same source."""
import unittest

from fakejvm import make_java_home, named, record_env
from harness import CONSOLE_PROGRAM, LauncherTestCase, skip_unless


@skip_unless("arm64")
class SmokeConsoleArm64Test(LauncherTestCase):
    def test_the_exit_code_is_the_java_programs(self):
        app = self.app(program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n")
        result = app.run(["--verbose"], env=record_env(app, main="exit:42"), timeout=600)
        self.assertEqual(result.code, 42, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines, [], result)
        self.assertEqual(named(app, "call"), [["call", "com/example/Main", "main", "([Ljava/lang/String;)V", "main",
                                               "1", "--verbose"]])

    def test_a_launch_whose_main_throws_ends_with_the_failure_line(self):
        app = self.app(program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=SvcArm64\n")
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

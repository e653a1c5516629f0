"""TovikConsole64.exe under Wine, started as from a console or a script: a
failure is one line on standard error and exit code 1 (no message box), the
exit code is the Java program's, output goes to the process's own standard
handles (here pipes), Ctrl+C reaches initiateExit when the file traps it, and
a configured service runs in the console unless an option asks otherwise."""
import os
import signal
import subprocess
import time
import unittest

from fakejvm import make_java_home, named, record_env
from harness import (CONSOLE_PROGRAM, LauncherTestCase, program_path, skip_unless, wine_env, wine_loader_command)

DEFAULT = "Error in Java launcher."


@skip_unless("win64")
class ConsoleProgramTest(LauncherTestCase):
    def console_app(self, lap="tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"):
        app = self.app(program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap(lap)
        return app

    def assertFailureLine(self, result, message):
        """Exit code 1, no message box, and the box's text as the last line on
        standard error."""
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(result.error_lines[-1], DEFAULT + " " + message, result)

    def test_a_failure_is_one_line_on_standard_error(self):
        app = self.app(program=CONSOLE_PROGRAM)
        result = app.run()
        self.assertFailureLine(result, "Could not open file " + program_path(app.lap))
        self.assertEqual(len(result.error_lines), 1, result)
        self.assertEqual(result.stdout, "")
        # The file's own default text and detail setting shape the line as they shape the box.
        app.write_lap("tovik.error.default.text=Report could not start.\ntovik.java.home.path=nowhere\n"
                      "tovik.min.java.version=99\n")
        result = app.run()
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.error_text.split("\n")[0], "Report could not start. No acceptable JVMs were found.", result)
        self.assertEqual(result.error_lines[1:], ["  Wanted: Java 99 or later (tovik.min.java.version).",
                                                  "  Found: no Java installation."], result)

    def test_the_exit_code_is_the_java_programs(self):
        for main, code in (("exit:42", 42), ("exit:0", 0), ("", 0)):
            with self.subTest(main=main):
                app = self.console_app()
                result = app.run(env=record_env(app, main=main))
                self.assertEqual(result.code, code, result)
                self.assertEqual(result.error_lines, [], result)

    def test_an_exception_out_of_main_is_reported_first_then_the_line_and_exit_code_1(self):
        app = self.console_app()
        result = app.run(env=record_env(app, failure="main-exception"))
        self.assertFailureLine(result, "Error occured while calling main method in Java class com/example/Main")
        self.assertEqual(result.error_lines[0], 'Exception in thread "main" test.FakeException', result)
        self.assertEqual(len(result.error_lines), 2, result)

    def test_output_goes_to_the_processs_own_handles(self):
        app = self.console_app()
        env = record_env(app)
        env["TOVIK_TESTJVM_PRINT"] = "printed by main"
        result = app.run(env=env)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout.replace("\r\n", "\n"), "printed by main\n")
        self.assertEqual(result.error_lines, ["printed by main"], result)

    def test_a_service_name_alone_runs_in_the_console_and_the_marker_by_hand_is_refused(self):
        app = self.console_app("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"
                               "tovik.service.name=TovikConsoleTry\n")
        result = app.run(["--verbose"], env=record_env(app, main="exit:7"))
        self.assertEqual(result.code, 7, result)
        self.assertEqual(named(app, "call")[0][5:], ["1", "--verbose"])
        result = app.run(["--tovik-service"], env=record_env(app))
        self.assertFailureLine(result, "This argument is passed by the Windows service control manager only; start "
                                       "the installed service with sc start or net start: --tovik-service")
        self.assertEqual(len(named(app, "call")), 1)  # nothing launched

    def test_ctrl_c_calls_initiate_exit_when_the_file_traps_it(self):
        app = self.console_app("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n"
                               "tovik.trap.console.ctrl=true\n")
        env = wine_env(record_env(app, main="initiate-exit"))
        env["WINEDEBUG"] = "-all"
        # Wine turns SIGINT to the program's process into CTRL_C_EVENT.
        proc = subprocess.Popen(wine_loader_command() + [app.exe], cwd=app.root, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            deadline = time.time() + 60
            while not named(app, "call") and time.time() < deadline:
                time.sleep(0.1)
            self.assertTrue(named(app, "call"), "main was not called")
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, err)
        calls = [r[2] for r in named(app, "call")]
        self.assertEqual(calls, ["main", "initiateExit"])
        self.assertEqual(named(app, "main-asked-to-end"), [["main-asked-to-end"]])
        self.assertEqual(named(app, "destroy"), [["destroy", "main"]])


if __name__ == "__main__":
    unittest.main()

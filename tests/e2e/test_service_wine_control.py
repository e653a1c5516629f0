"""The console program's --start, --stop, --restart and --status on its
service under Wine's service control manager, with the test JVM: what each
prints, its exit code, and the state the manager shows afterwards; a start
that fails, and a service of the same name that another program installed.

All cases share one session of the prefix (Wine's manager lives only as long
as its wineserver). Test services are installed with manual start and
removed at the end of each test."""
import os
import re
import tempfile
import time
import unittest

from fakejvm import make_java_home, write_fixture_settings
from harness import (CONSOLE_PROGRAM, App, parse_sc_query, program_path, skip_unless, wine_command,
                     wine_server_stop, wine_services_session)

DEFAULT = "Error in Java launcher."


@skip_unless("win64")
class ServiceControlTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = tempfile.mkdtemp(prefix="tovik-e2e-session-")
        wine_services_session(os.path.join(cls.session, "session.err"))

    @classmethod
    def tearDownClass(cls):
        wine_server_stop()

    def service_app(self, name, main="", failure=""):
        app = App(program=CONSOLE_PROGRAM)
        self.addCleanup(app.close)
        self.addCleanup(wine_command, "sc", "delete", name)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=%s\n"
                      "tovik.service.start=manual\ntovik.service.stop.timeout=5\n" % name)
        write_fixture_settings(app, main=main, failure=failure)
        return app

    def state(self, name):
        code, out = wine_command("sc", "query", name)
        self.assertEqual(code, 0, "sc query %s failed" % name)
        return parse_sc_query(out)["state"]

    def command(self, app, option, code):
        """Runs the program with the option: its lines on standard output."""
        result = app.run([option])
        self.assertEqual(result.code, code, result)
        return result.stdout.splitlines()

    def test_start_status_stop_restart_and_status_of_a_stopped_and_an_uninstalled_service(self):
        name = "TovikSvcCtl"
        app = self.service_app(name, main="initiate-exit:0")
        self.assertEqual(app.run(["--install"]).code, 0)
        self.assertEqual(self.command(app, "--status", 3), [name + ": stopped"])

        started = self.command(app, "--start", 0)
        self.assertEqual(len(started), 1, started)
        match = re.fullmatch(r"Started the service TovikSvcCtl \(process (\d+)\)", started[0])
        self.assertTrue(match, started)
        process = match.group(1)
        self.assertNotEqual(process, "0")
        self.assertEqual(self.state(name), "RUNNING")
        self.assertEqual(self.command(app, "--status", 0), ["%s: running (process %s)" % (name, process)])
        self.assertEqual(self.command(app, "--start", 0),
                         ["The service %s is running already (process %s)" % (name, process)])

        restarted = self.command(app, "--restart", 0)
        self.assertEqual(len(restarted), 2, restarted)
        self.assertEqual(restarted[0], "Stopped the service " + name)
        match = re.fullmatch(r"Started the service TovikSvcCtl \(process (\d+)\)", restarted[1])
        self.assertTrue(match, restarted)
        self.assertNotEqual(match.group(1), process)
        self.assertEqual(self.state(name), "RUNNING")

        self.assertEqual(self.command(app, "--stop", 0), ["Stopped the service " + name])
        self.assertEqual(self.state(name), "STOPPED")
        self.assertEqual(self.command(app, "--stop", 0), ["The service %s is stopped already" % name])
        self.assertEqual(self.command(app, "--status", 3), [name + ": stopped"])

        self.assertEqual(app.run(["--uninstall"]).code, 0)
        self.assertEqual(self.command(app, "--status", 4), [name + ": not installed"])
        for option, verb in (("--start", "start"), ("--stop", "stop"), ("--restart", "stop")):
            result = app.run([option])
            self.assertEqual(result.code, 1, result)
            self.assertEqual(result.error_lines, ["%s Cannot %s the service %s: no service of this name is "
                                                  "installed. System error 1060" % (DEFAULT, verb, name)])

    def test_a_start_that_fails_gives_the_exit_code_and_the_last_line_of_the_error_log(self):
        name = "TovikSvcCtlFail"
        app = self.service_app(name, failure="create")
        self.assertEqual(app.run(["--install"]).code, 0)
        result = app.run(["--start"])
        self.assertEqual(result.code, 1, result)
        self.assertEqual(len(result.error_lines), 1, result)
        line = result.error_lines[0]
        prefix = "%s Cannot start the service %s: it stopped with exit code 1; the last line of its error log %s: " % (
            DEFAULT, name, program_path(app.path("logs/%s.err.log" % name)))
        self.assertTrue(line.startswith(prefix), line)
        self.assertTrue(line.endswith(" %s Cannot create Java VM." % DEFAULT), line)
        self.assertEqual(self.state(name), "STOPPED")

    def test_a_service_of_the_name_that_runs_another_program_is_left_alone(self):
        name = "TovikSvcCtlOther"
        app = self.service_app(name, main="initiate-exit:0")
        other = "C:\\windows\\system32\\notepad.exe"
        code, out = wine_command("sc", "create", name, "binpath=", other)
        self.assertEqual(code, 0, out)
        for option, verb in (("--start", "start"), ("--stop", "stop"), ("--restart", "stop"),
                             ("--status", "query")):
            result = app.run([option])
            self.assertEqual(result.code, 1, result)
            self.assertEqual(result.error_lines, ["%s Cannot %s the service %s: the service of this name runs "
                                                  "another program, not this one: %s" % (DEFAULT, verb, name, other)])
        self.assertEqual(self.state(name), "STOPPED")


if __name__ == "__main__":
    unittest.main()

"""TovikConsole64.exe as a Windows service under Wine's service control
manager: install and the registry's record of it, start and stop through sc,
the log files, the exit code in sc query, uninstall of a running service, the
stop timeout, launcher failures in the error log and the event log, and the
refusals of install and uninstall.

All cases share one session of the prefix (Wine's manager lives only as long
as its wineserver). Test services are installed with manual start and
removed at the end of each test."""
import os
import tempfile
import time
import unittest

from fakejvm import make_java_home, named, write_fixture_settings
from harness import (CONSOLE_PROGRAM, App, parse_sc_query, program_path, skip_unless, wine_command,
                     wine_server_stop, wine_services_session)

SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\"
EVENT_SOURCE_KEY = SERVICE_KEY + "EventLog\\Application\\"
DEFAULT = "Error in Java launcher."


@skip_unless("win64")
class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = tempfile.mkdtemp(prefix="tovik-e2e-session-")
        cls.session_err = os.path.join(cls.session, "session.err")
        wine_services_session(cls.session_err)

    @classmethod
    def tearDownClass(cls):
        wine_server_stop()

    def service_app(self, name, main="", failure="", lap="", print_text=""):
        """An application of the console program around the test JVM, whose
        service is `name`, removed at the end of the test."""
        app = App(program=CONSOLE_PROGRAM)
        self.addCleanup(app.close)
        self.addCleanup(wine_command, "sc", "delete", name)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=%s\n"
                      "tovik.service.start=manual\n%s" % (name, lap))
        write_fixture_settings(app, main=main, failure=failure, print=print_text)
        return app

    def install(self, app, *args):
        result = app.run(["--install"] + list(args))
        self.assertEqual(result.code, 0, result)
        return result

    def query(self, name):
        code, out = wine_command("sc", "query", name)
        self.assertEqual(code, 0, "sc query %s failed" % name)
        return parse_sc_query(out)

    def wait_for_state(self, name, state, seconds=30):
        deadline = time.time() + seconds
        while True:
            status = self.query(name)
            if status["state"] == state or time.time() > deadline:
                self.assertEqual(status["state"], state, status)
                return status
            time.sleep(0.2)

    def registry(self, name, key=SERVICE_KEY, present=False):
        """The values of the service's registry key, {name: (type, data)}; {} when there is none.
        With `present`, a key that shows no values yet is asked for again for a
        few seconds: in the CI run's prefix, reg.exe once showed none for a key
        that the service manager had just written."""
        deadline = time.time() + (10 if present else 0)
        while True:
            code, out = wine_command("reg", "query", key + name)
            values = {}
            for line in out.splitlines() if code == 0 else []:
                parts = line.strip().split("    ", 2)
                if len(parts) == 3:
                    values[parts[0]] = (parts[1], parts[2])
            if values or time.time() > deadline:
                return values
            time.sleep(0.5)

    def test_install_registers_the_service_as_configured(self):
        app = self.service_app("TovikSvcInstall", lap="tovik.service.display.name=Tovik Install Test\n"
                                                      "tovik.service.description=Installed by the test\n")
        result = self.install(app, "alpha", "b c", 'd"e', "f\\")
        self.assertEqual(result.stdout.strip(), "Installed the service TovikSvcInstall (start: manual, account: "
                                                "LocalSystem)")
        # Wine refuses the failure-actions flag: a warning, and the install goes on.
        self.assertEqual(result.error_lines, [
            "Warning: the service TovikSvcInstall gets its recovery actions only when its process ends unexpectedly, "
            "not when it stops with an error code: this system does not support the setting. System error 124"])
        values = self.registry("TovikSvcInstall", present=True)
        self.assertEqual(values["ImagePath"][1],
                         '"%s" --tovik-service alpha "b c" "d\\"e" f\\' % program_path(app.exe))
        self.assertEqual(values["DisplayName"], ("REG_SZ", "Tovik Install Test"))
        self.assertEqual(values["Description"], ("REG_SZ", "Installed by the test"))
        self.assertEqual(values["Start"], ("REG_DWORD", "0x3"))
        self.assertEqual(values["Type"], ("REG_DWORD", "0x10"))
        self.assertEqual(values["ObjectName"], ("REG_SZ", "LocalSystem"))
        self.assertEqual(values["PreshutdownTimeout"], ("REG_DWORD", hex(40000)))
        self.assertEqual(self.query("TovikSvcInstall")["state"], "STOPPED")
        # The program is the message file of the service's event source.
        self.assertEqual(self.registry("TovikSvcInstall", EVENT_SOURCE_KEY, present=True),
                         {"EventMessageFile": ("REG_EXPAND_SZ", program_path(app.exe)),
                          "TypesSupported": ("REG_DWORD", "0x7")})

        # Installed twice: refused with the system's code.
        again = app.run(["--install"])
        self.assertEqual(again.code, 1, again)
        self.assertEqual(again.error_lines, [DEFAULT + " Cannot install the service TovikSvcInstall: a service of "
                                             "this name is installed already. System error 1073"])

        removed = app.run(["--uninstall"])
        self.assertEqual((removed.code, removed.stdout.strip()), (0, "Removed the service TovikSvcInstall"), removed)
        self.assertEqual(self.registry("TovikSvcInstall"), {})
        self.assertEqual(self.registry("TovikSvcInstall", EVENT_SOURCE_KEY, present=True), {})
        missing = app.run(["--uninstall"])
        self.assertEqual(missing.code, 1, missing)
        self.assertEqual(missing.error_lines, [DEFAULT + " Cannot uninstall the service TovikSvcInstall: no service "
                                               "of this name is installed. System error 1060"])

    def test_the_default_start_is_automatic_and_the_options_are_configurable(self):
        # Removed at once: an automatic service would start with every later session.
        app = self.service_app("TovikSvcAuto", lap="tovik.service.start=\ntovik.service.option.install=/add\n"
                                                   "tovik.service.option.uninstall=/remove\n"
                                                   "tovik.service.account=NT AUTHORITY\\LocalService\n")
        result = app.run(["/add"])
        self.assertEqual(result.code, 0, result)
        values = self.registry("TovikSvcAuto", present=True)
        self.assertEqual(values["Start"], ("REG_DWORD", "0x2"))
        self.assertEqual(values["ObjectName"], ("REG_SZ", "NT AUTHORITY\\LocalService"))
        self.assertEqual(values["ImagePath"][1], '"%s" --tovik-service' % program_path(app.exe))
        self.assertEqual(app.run(["/remove"]).code, 0)
        self.assertEqual(self.registry("TovikSvcAuto"), {})

    def test_start_runs_the_program_in_its_home_with_its_logs_and_stop_asks_it_to_end(self):
        # After the stop the program ends with code 5: still a clean stop.
        app = self.service_app("TovikSvcRun", main="initiate-exit:5", print_text="hello from main")
        self.install(app, "installed")
        code, out = wine_command("sc", "start", "TovikSvcRun", "started with")
        self.assertEqual(code, 0, out)
        running = self.wait_for_state("TovikSvcRun", "RUNNING")
        self.assertEqual((running["win32_exit"], running["checkpoint"]), (0, 0))
        deadline = time.time() + 30
        while not named(app, "call") and time.time() < deadline:
            time.sleep(0.1)
        # The record file is named relative to the home: the program runs there.
        self.assertEqual(named(app, "call")[0][5:], ["2", "installed", "started with"])

        code, out = wine_command("sc", "stop", "TovikSvcRun")
        self.assertEqual(code, 0, out)
        stopped = self.wait_for_state("TovikSvcRun", "STOPPED")
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (0, 0))
        self.assertEqual([r[2] for r in named(app, "call")], ["main", "initiateExit"])
        self.assertEqual(named(app, "main-asked-to-end"), [["main-asked-to-end"]])
        with open(app.path("logs/TovikSvcRun.out.log"), "rb") as f:
            self.assertEqual(f.read().replace(b"\r\n", b"\n"), b"hello from main\n")
        with open(app.path("logs/TovikSvcRun.err.log"), "rb") as f:
            self.assertEqual(f.read().replace(b"\r\n", b"\n"), b"hello from main\n")
        self.assertEqual(app.run(["--uninstall"]).code, 0)

    def test_a_program_that_ends_with_a_code_shows_it_in_sc_query(self):
        app = self.service_app("TovikSvcExit", main="exit:3")
        self.install(app)
        self.assertEqual(wine_command("sc", "start", "TovikSvcExit")[0], 0)
        stopped = self.wait_for_state("TovikSvcExit", "STOPPED")
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (1066, 3))
        self.assertEqual(named(app, "option")[-2:], [["option", "exit", "extra"], ["option", "abort", "extra"]])

    def test_uninstall_stops_a_running_service_first(self):
        # Without initiateExit the program is ended as System.exit(0) ends it.
        app = self.service_app("TovikSvcRemove", main="wait:never", failure="no-initiate-exit")
        self.install(app)
        self.assertEqual(wine_command("sc", "start", "TovikSvcRemove")[0], 0)
        self.wait_for_state("TovikSvcRemove", "RUNNING")
        result = app.run(["--uninstall"])
        self.assertEqual((result.code, result.stdout.strip()), (0, "Stopped and removed the service TovikSvcRemove"),
                         result)
        self.assertEqual(self.registry("TovikSvcRemove"), {})
        calls = [(r[1], r[2]) for r in named(app, "call")]
        self.assertEqual(calls, [("com/example/Main", "main"), ("java/lang/System", "exit")])

    def test_a_program_that_ignores_the_stop_is_ended_after_the_stop_timeout(self):
        app = self.service_app("TovikSvcTimeout", main="wait:never", lap="tovik.service.stop.timeout=2\n")
        self.install(app)
        self.assertEqual(wine_command("sc", "start", "TovikSvcTimeout")[0], 0)
        self.wait_for_state("TovikSvcTimeout", "RUNNING")
        started = time.time()
        self.assertEqual(wine_command("sc", "stop", "TovikSvcTimeout")[0], 0)
        stopped = self.wait_for_state("TovikSvcTimeout", "STOPPED")
        self.assertGreaterEqual(time.time() - started, 1.5)
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (0, 0))
        self.assertEqual([r[2] for r in named(app, "call")], ["main", "initiateExit"])
        with open(app.path("logs/TovikSvcTimeout.err.log"), "rb") as f:
            log = f.read().decode("latin-1")
        self.assertTrue(log.rstrip().endswith(" The Java program had not ended when the stop timeout ran out: the "
                                              "service ends its process. Seconds: 2"), log)

    def test_a_launcher_failure_goes_to_the_error_log_and_the_event_log(self):
        app = self.service_app("TovikSvcFail", failure="create", lap="tovik.service.log.dir=var\\log\n")
        self.install(app)
        self.assertEqual(wine_command("sc", "start", "TovikSvcFail")[0], 0)
        stopped = self.wait_for_state("TovikSvcFail", "STOPPED")
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (1066, 1))
        with open(app.path("var/log/TovikSvcFail.err.log"), "rb") as f:
            log = f.read().decode("latin-1")
        self.assertTrue(log.rstrip().endswith(" %s Cannot create Java VM." % DEFAULT), log)
        self.assertEqual(log.count("\n"), 1, log)
        # Wine keeps no event log; it prints each error event on the session's standard error.
        deadline = time.time() + 10
        while time.time() < deadline:
            with open(self.session_err, "rb") as f:
                if b"Cannot create Java VM." in f.read():
                    break
            time.sleep(0.2)
        with open(self.session_err, "rb") as f:
            self.assertIn(b'err:eventlog:ReportEventW L"%s Cannot create Java VM."' % DEFAULT.encode(), f.read())


if __name__ == "__main__":
    unittest.main()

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

    def service_app(self, name, main="", failure="", lap="", print_text="", lines=""):
        """An application of the console program around the test JVM, whose
        service is `name`, removed at the end of the test."""
        app = App(program=CONSOLE_PROGRAM)
        self.addCleanup(app.close)
        self.addCleanup(wine_command, "sc", "delete", name)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=%s\n"
                      "tovik.service.start=manual\n%s" % (name, lap))
        write_fixture_settings(app, main=main, failure=failure, print=print_text, lines=lines)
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

    def run_to_the_end(self, app, name):
        self.install(app)
        self.assertEqual(wine_command("sc", "start", name)[0], 0)
        stopped = self.wait_for_state(name, "STOPPED")
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (0, 0))

    def log_files(self, app, name, stream):
        """The log's files, oldest first, each as bytes with its line breaks made "\n"."""
        folder = app.path("logs")
        prefix = "%s.%s." % (name, stream)
        numbers = sorted((int(f[len(prefix):-4]) for f in os.listdir(folder)
                          if f.startswith(prefix) and f.endswith(".log") and f[len(prefix):-4].isdigit()),
                         reverse=True)
        files = []
        for path in ["%s%d.log" % (prefix, n) for n in numbers] + ["%s.%s.log" % (name, stream)]:
            with open(os.path.join(folder, path), "rb") as f:
                files.append(f.read().replace(b"\r\n", b"\n"))
        return numbers, files

    def test_the_logs_roll_at_a_line_break_and_keep_every_line_in_order(self):
        # 1500 lines of 100 bytes to each stream, files of 16 KB: about ten
        # files each, all kept.
        app = self.service_app("TovikSvcRoll", lines="1500:100",
                               lap="tovik.service.log.max.size=16K\ntovik.service.log.keep=50\n")
        self.run_to_the_end(app, "TovikSvcRoll")
        for stream in ("out", "err"):
            numbers, files = self.log_files(app, "TovikSvcRoll", stream)
            self.assertGreaterEqual(len(files), 9, stream)
            self.assertEqual(numbers, list(range(len(files) - 1, 0, -1)), stream)
            for data in files[:-1]:
                self.assertTrue(data.endswith(b"\n"), stream)  # no file ends inside a line
                self.assertGreaterEqual(len(data), 16 * 1024 - 200, stream)
                self.assertLessEqual(len(data), 16 * 1024 + 200, stream)
            lines = b"".join(files).split(b"\n")
            self.assertEqual(lines[-1], b"")
            self.assertEqual([line.split(b" ")[:2] for line in lines[:-1]],
                             [[stream.encode(), str(n).encode()] for n in range(1, 1501)], stream)

    def test_the_oldest_files_beyond_the_number_kept_are_deleted(self):
        app = self.service_app("TovikSvcKeep", lines="1500:100",
                               lap="tovik.service.log.max.size=16K\ntovik.service.log.keep=2\n")
        self.run_to_the_end(app, "TovikSvcKeep")
        numbers, files = self.log_files(app, "TovikSvcKeep", "out")
        self.assertEqual(numbers, [2, 1])
        lines = b"".join(files).split(b"\n")[:-1]
        first = int(lines[0].split(b" ")[1])
        self.assertGreater(first, 1)
        self.assertEqual([int(line.split(b" ")[1]) for line in lines], list(range(first, 1501)))

    def test_a_line_longer_than_64_kb_past_the_size_is_cut_there(self):
        # Lines of 70,000 bytes, files of 1 KB: each file is cut at 1 KB + 64 KB.
        app = self.service_app("TovikSvcLong", lines="3:70000",
                               lap="tovik.service.log.max.size=1K\ntovik.service.log.keep=20\n")
        self.run_to_the_end(app, "TovikSvcLong")
        numbers, files = self.log_files(app, "TovikSvcLong", "out")
        limit = 1024 + 64 * 1024
        for data in files:
            self.assertLessEqual(len(data), limit)
        self.assertTrue(any(len(data) == limit for data in files))
        expected = b"".join(b"out %d " % n + b"x" * (70000 - len(b"out %d " % n)) + b"\n" for n in range(1, 4))
        self.assertEqual(b"".join(files), expected)

    def test_the_logs_can_be_read_by_another_program_while_the_service_writes(self):
        app = self.service_app("TovikSvcRead", main="wait:go.txt", lines="200:50",
                               lap="tovik.service.log.max.size=4K\ntovik.service.log.keep=99\n")
        self.install(app)
        self.assertEqual(wine_command("sc", "start", "TovikSvcRead")[0], 0)
        self.wait_for_state("TovikSvcRead", "RUNNING")
        # Once every line is written (looked for from outside Wine, which holds
        # no Windows handle), another Windows program reads the current file
        # and an old one while the service holds them.
        deadline = time.time() + 30
        while b"out 200 " not in b"".join(self.log_files(app, "TovikSvcRead", "out")[1]) and time.time() < deadline:
            time.sleep(0.2)
        # Copied by Windows' own copy, which opens the file for reading as an
        # administrator's tools do. (Wine's type and more ask for a sharing
        # mode that refuses any writer at all: they fail on every file another
        # program writes, so they cannot show this.)
        def copied(name):
            code, out = wine_command("cmd", "/c", "copy", program_path(app.path("logs/" + name)),
                                     program_path(app.path("copy-of-" + name)))
            self.assertEqual(code, 0, out)
            with open(app.path("copy-of-" + name), "rb") as f:
                return f.read().decode("latin-1")
        self.assertIn("out 200 ", copied("TovikSvcRead.out.log"))
        self.assertGreaterEqual(len(copied("TovikSvcRead.out.1.log").splitlines()), 80)
        app.write("go.txt", "")
        stopped = self.wait_for_state("TovikSvcRead", "STOPPED")
        self.assertEqual(stopped["win32_exit"], 0)
        numbers, files = self.log_files(app, "TovikSvcRead", "out")
        self.assertEqual(len(b"".join(files).split(b"\n")), 201)

    def test_wrong_rolling_values_are_refused_by_install_and_stop_an_edited_service(self):
        app = self.service_app("TovikSvcBadLog", lap="tovik.service.log.max.size=lots\n")
        result = app.run(["--install"])
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.error_lines, [DEFAULT + " tovik.service.log.max.size takes a number of bytes, or of "
                                              "K, M or G, not lots"])
        self.assertEqual(self.registry("TovikSvcBadLog"), {})
        # Installed right, then edited.
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=TovikSvcBadLog\n"
                      "tovik.service.start=manual\n")
        self.install(app)
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=TovikSvcBadLog\n"
                      "tovik.service.start=manual\ntovik.service.log.keep=-1\n")
        self.assertEqual(wine_command("sc", "start", "TovikSvcBadLog")[0], 0)
        stopped = self.wait_for_state("TovikSvcBadLog", "STOPPED")
        self.assertEqual((stopped["win32_exit"], stopped["service_exit"]), (1066, 1))
        with open(app.path("logs/TovikSvcBadLog.err.log"), "rb") as f:
            log = f.read().decode("latin-1")
        self.assertIn("tovik.service.log.keep takes a number of old files from 0 to 999, not -1", log)
        self.assertEqual(named(app, "call"), [])


if __name__ == "__main__":
    unittest.main()

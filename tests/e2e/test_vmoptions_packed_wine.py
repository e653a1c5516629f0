"""JVM options from outside the program under Wine, with the test JVM
recording what it receives: the installation's Report.vmoptions beside a
packed program with an embedded configuration and the user's in %APPDATA% of
the prefix, in the JVM's options in their order after JDK_JAVA_OPTIONS and the
configuration's own; the console program's note; a service reading only the
installation's file."""
import os
import shutil
import time
import unittest

from fakejvm import make_java_home, named, record_env, write_fixture_settings
from harness import (CONSOLE_PROGRAM, PROGRAM, App, LauncherTestCase, parse_sc_query, skip_unless, to_windows_path,
                     wine_command, wine_env, wine_server_stop, wine_services_session)
from packing import LINUX_PACK, PACK, pack

LAP = ("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\n-Dwho=lap\n-Dfrom.lap=1\n"
       "tovik.memory.max.lower.limit=65536\ntovik.memory.init.lower.limit=65536\n")
NOTE = "NOTE: Picked up JDK_JAVA_OPTIONS: "


def prefix_path(windows_path):
    """The Linux path of a C: path inside the test prefix."""
    drive, rest = windows_path.split(":", 1)
    if drive.upper() != "C":
        raise AssertionError("not on drive C: " + windows_path)
    return os.path.join(wine_env()["WINEPREFIX"], "drive_c", *[p for p in rest.split("\\") if p])


def options_of(app):
    return [r[1] for r in named(app, "option")]


@skip_unless("win64")
class VmOptionsWineTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        code, out = wine_command("cmd", "/c", "echo %APPDATA%")
        cls.appdata = out.strip().splitlines()[-1].strip()
        if code != 0 or ":" not in cls.appdata:
            raise AssertionError("no %%APPDATA%% in the prefix: %r" % out)

    def user_file(self, name="Report"):
        path = prefix_path(self.appdata + "\\" + name + "\\" + name + ".vmoptions")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.addCleanup(shutil.rmtree, os.path.dirname(path), True)
        return path

    def packed_app(self):
        app = self.app(exe_name="Report.exe")
        make_java_home(app)
        lap = app.write("Report.lap.in", LAP)
        run = pack(["--lap", lap, app.exe, app.exe], tool=LINUX_PACK if os.path.exists(LINUX_PACK) else PACK)
        self.assertEqual((run.code, run.stderr), (0, ""), run)
        return app

    def test_the_files_of_a_packed_program_in_their_order(self):
        app = self.packed_app()
        app.write("Report.vmoptions", "# the administrator's\r\n-Dwho=installation\r\n-Xmx96m\r\n"
                                      "-Dhome=${SELF_HOME}\r\n")
        user = self.user_file()
        with open(user, "wb") as f:
            f.write(b"\xff\xfe" + "-Dwho=user\r\n-Xmx48m\r\n".encode("utf-16-le"))
        env = record_env(app)
        env["JDK_JAVA_OPTIONS"] = "-Dwho=env \"-Dquoted=a b\""
        result = app.run(env=env)
        self.assertEqual(result.code, 0, result)
        options = options_of(app)
        user_windows = self.appdata + "\\Report\\Report.vmoptions"
        head = ["-Dwho=env", "-Dquoted=a b", "-Dwho=lap", "-Dfrom.lap=1", "-Dtovik.vmoptions.user=" + user_windows,
                "-Xmx65536k",
                # The computed initial heap lowered to the user's maximum.
                "-Xms49152k",
                "-Dwho=installation", "-Xmx96m", "-Dhome=" + to_windows_path(app.path()),
                "-Dwho=user", "-Xmx48m"]
        self.assertEqual(options[:len(head)], head, options)
        # The windowed program has no console to note JDK_JAVA_OPTIONS on.
        self.assertNotIn(NOTE, result.stderr)

    def test_the_console_program_notes_jdk_java_options_and_names_a_bad_line(self):
        app = self.app(exe_name="Report.exe", program=CONSOLE_PROGRAM)
        make_java_home(app, splash=False)
        app.write_lap(LAP + "tovik.vmoptions.user.dir=${SELF_HOME}\\prefs\n")
        app.write("prefs/Report.vmoptions", "-Dwho=user\n")
        env = record_env(app)
        env["JDK_JAVA_OPTIONS"] = "-Dwho=env"
        result = app.run(env=env)
        self.assertEqual(result.code, 0, result)
        self.assertIn(NOTE + "-Dwho=env", result.stderr)
        options = options_of(app)
        self.assertEqual([o for o in options if o.startswith("-Dwho=")], ["-Dwho=env", "-Dwho=lap", "-Dwho=user"])
        self.assertIn("-Dtovik.vmoptions.user=" + to_windows_path(app.path("prefs/Report.vmoptions")), options)

        app.write("Report.vmoptions", "-Da=1\n\n-Db=2 ^\n  more\nXmx1g\n")
        result = app.run(env=record_env(app))
        self.assertEqual(result.code, 1, result)
        self.assertIn("Error in Java launcher. Line 5 of the JVM options file %s is not a JVM option (an option "
                      "begins with '-'): Xmx1g" % to_windows_path(app.path("Report.vmoptions")), result.stderr)

    def test_a_folder_named_like_the_file_is_refused(self):
        app = self.packed_app()
        os.makedirs(app.path("Report.vmoptions"))
        result = app.run(env=record_env(app))
        self.assertFailure(result, "Cannot read the JVM options file %s: it is no regular file, or it cannot be "
                           "opened" % to_windows_path(app.path("Report.vmoptions")))


@skip_unless("win64")
class VmOptionsServiceTest(unittest.TestCase):
    """A service reads the installation's file only."""

    @classmethod
    def setUpClass(cls):
        cls.session = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tovik-e2e-vmoptions-session.err")
        wine_services_session(cls.session)

    @classmethod
    def tearDownClass(cls):
        wine_server_stop()

    def test_a_service_reads_the_installations_file_and_not_the_users(self):
        name = "TovikSvcVmOptions"
        app = App(program=CONSOLE_PROGRAM)
        self.addCleanup(app.close)
        self.addCleanup(wine_command, "sc", "delete", name)
        make_java_home(app, splash=False, runtimes=())
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.service.name=%s\n"
                      "tovik.service.start=manual\n-Dwho=lap\ntovik.vmoptions.user.dir=${SELF_HOME}\\prefs\n" % name)
        app.write("demo.vmoptions", "-Dwho=installation\n")
        app.write("prefs/demo.vmoptions", "-Dwho=user\n")
        write_fixture_settings(app, main="initiate-exit:0")
        self.assertEqual(app.run(["--install"]).code, 0)
        code, out = wine_command("sc", "start", name)
        self.assertEqual(code, 0, out)
        deadline = time.time() + 30
        while not named(app, "call") and time.time() < deadline:
            time.sleep(0.1)
        options = options_of(app)
        self.assertEqual([o for o in options if o.startswith("-Dwho=")], ["-Dwho=lap", "-Dwho=installation"], options)
        self.assertFalse([o for o in options if o.startswith("-Dtovik.vmoptions.user=")], options)
        code, out = wine_command("sc", "stop", name)
        self.assertEqual(code, 0, out)
        deadline = time.time() + 30
        while parse_sc_query(wine_command("sc", "query", name)[1])["state"] != "STOPPED" and time.time() < deadline:
            time.sleep(0.2)
        self.assertEqual(app.run(["--uninstall"]).code, 0)


if __name__ == "__main__":
    unittest.main()

r"""The startup cache of the Windows launcher (under Wine) with the test JVM,
which records the options it gets and, given -XX:ArchiveClassesAtExit, writes
an archive at its end as a JVM does: the folder under %LOCALAPPDATA%, the
files' names, the options of a first and a later run, and what the JVM's
version, the key and damaged or read-only files change. Wine sets
%LOCALAPPDATA% itself (C:\users\<user>\AppData\Local in the prefix); the
tests other than the one of that folder name a folder of their own with
tovik.startup.cache.dir."""
import os
import re
import stat
import unittest

from fakejvm import make_java_home, named, record_env
from harness import LauncherTestCase, skip_unless, to_windows_path, wine_env

PLAIN = ["-Dsun.java.command=com.example.Main", "-Dsun.java.launcher=SUN_STANDARD", "-Djava.class.path=lib\\a.jar"]


@skip_unless("win64")
class StartupCacheWineTest(LauncherTestCase):
    def cache_app(self, version="17.0.2", cache="true", folder="cache"):
        app = self.app()
        home = make_java_home(app)
        with open(os.path.join(home, "release"), "w") as f:
            f.write('IMPLEMENTOR="Test"\nJAVA_VERSION="%s"\n' % version)
        app.write("lib/a.jar", b"a jar")
        app.write_lap("tovik.main.class=com.example.Main\ntovik.java.home.path=jre\ntovik.classpath.jars.dir=lib\n"
                      "tovik.startup.cache=%s\ntovik.debug.file=debug.log\n"
                      # No user's .vmoptions file: the options below are all the JVM gets.
                      "tovik.vmoptions.user.dir=\n" % cache)
        if folder:
            with open(app.lap, "ab") as f:
                f.write(b"tovik.startup.cache.dir=%s\n" % folder.encode())
            app.cache_folder = app.path(folder)
        return app

    def run_app(self, app, main=""):
        if os.path.exists(app.path("record.txt")):
            os.remove(app.path("record.txt"))
        return app.run(env=record_env(app, main=main))

    def options(self, app):
        return [r[1] for r in named(app, "option") if r[2] == "-"]

    def cache_lines(self, app):
        with open(app.path("debug.log"), "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        return [l[len("Startup cache: "):] for l in lines if l.startswith("Startup cache: ")]

    def files(self, app):
        return sorted(os.listdir(app.cache_folder)) if os.path.isdir(app.cache_folder) else []

    def first_run(self, app, main=""):
        """A first run: the options it got, and the cache it left."""
        result = self.run_app(app, main)
        self.assertEqual(result.boxes, [], result)
        options = self.options(app)
        folder = to_windows_path(app.cache_folder) + "\\"
        self.assertEqual(options[0], "-Xlog:cds*=off", options)
        m = re.fullmatch(re.escape("-XX:ArchiveClassesAtExit=" + folder) + r"demo-([0-9a-f]{8})-([0-9a-f]{16})\.(\d+)\.tmp",
                         options[1])
        self.assertTrue(m, options)
        self.assertEqual(options[2:], PLAIN)
        self.assertEqual(named(app, "archive-written"), [["archive-written", options[1].split("=", 1)[1]]])
        name = "demo-%s-%s-65536.jsa" % (m.group(1), m.group(2))
        self.assertEqual(self.files(app), [name])
        self.assertIn("it did not exist", self.cache_lines(app)[-1])
        return result, name

    def test_first_run_writes_the_file_and_the_next_run_uses_it(self):
        app = self.cache_app()
        first, name = self.first_run(app)
        self.assertEqual(first.code, 0, first)
        second = self.run_app(app)
        self.assertEqual(second.code, 0, second)
        path = to_windows_path(os.path.join(app.cache_folder, name))
        self.assertEqual(self.options(app), ["-Xlog:cds*=off", "-XX:SharedArchiveFile=" + path] + PLAIN)
        self.assertEqual(named(app, "archive-written"), [])
        self.assertEqual(self.cache_lines(app)[-1],
                         "dynamic archive (-XX:SharedArchiveFile), file %s, it existed: used" % path)

    def test_without_a_folder_setting_the_files_are_in_local_app_data(self):
        app = self.cache_app(folder=None)
        users = os.path.join(wine_env()["WINEPREFIX"], "drive_c", "users")
        self.run_app(app)
        option = self.options(app)[1]
        m = re.fullmatch(r"-XX:ArchiveClassesAtExit=C:\\users\\([^\\]+)\\AppData\\Local\\Tovik\\cache\\"
                         r"(demo-[0-9a-f]{8}-[0-9a-f]{16})\.\d+\.tmp", option)
        self.assertTrue(m, option)
        folder = os.path.join(users, m.group(1), "AppData", "Local", "Tovik", "cache")
        name = m.group(2) + "-65536.jsa"
        self.addCleanup(lambda: os.path.exists(os.path.join(folder, name)) and os.remove(os.path.join(folder, name)))
        self.assertTrue(os.path.isfile(os.path.join(folder, name)), os.listdir(folder))
        self.run_app(app)
        self.assertEqual(self.options(app)[1], "-XX:SharedArchiveFile=C:\\users\\%s\\AppData\\Local\\Tovik\\cache\\%s"
                         % (m.group(1), name))

    def test_system_exit_publishes_the_archive_and_keeps_its_code(self):
        app = self.cache_app()
        first, name = self.first_run(app, main="exit:3")
        self.assertEqual(first.code, 3, first)
        self.run_app(app, main="exit:4")
        self.assertEqual(self.options(app)[1], "-XX:SharedArchiveFile=" + to_windows_path(os.path.join(app.cache_folder, name)))

    def test_the_jvm_version_decides(self):
        # JDK 25 gets the dynamic archive on Windows too: its AOT cache prints
        # status lines that only a vfprintf hook could hold back, and the
        # hook's stream belongs to the JVM's C run-time.
        first, _ = self.first_run(self.cache_app(version="25.0.1"))
        self.assertEqual(first.code, 0, first)
        for version in ("11.0.2", "1.8.0_301"):
            with self.subTest(version=version):
                app = self.cache_app(version=version)
                result = self.run_app(app)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(self.options(app), PLAIN)
                self.assertFalse(os.path.exists(app.cache_folder))
                self.assertTrue(self.cache_lines(app)[-1].startswith("none (Java %s " % version))

    def test_the_key_off_adds_nothing(self):
        for cache in ("false", "no"):
            with self.subTest(cache=cache):
                app = self.cache_app(cache=cache)
                result = self.run_app(app)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(self.options(app), PLAIN)
                self.assertEqual(named(app, "archive-written"), [])
                self.assertFalse(os.path.exists(app.cache_folder))
                self.assertEqual(self.cache_lines(app), [])

    def test_a_damaged_file_is_replaced_and_a_read_only_old_one_removed(self):
        app = self.cache_app()
        _, name = self.first_run(app)
        path = os.path.join(app.cache_folder, name)
        os.truncate(path, 4096)
        self.first_run(app)
        self.assertEqual(os.path.getsize(path), 65536)
        # The JVM makes its archives read-only; a changed jar gives a new key,
        # and the old file goes once the new one is complete.
        os.chmod(path, stat.S_IREAD)
        app.write("lib/a.jar", b"a changed jar")
        _, new_name = self.first_run(app)
        self.assertNotEqual(new_name, name)
        self.assertEqual(self.files(app), [new_name])


if __name__ == "__main__":
    unittest.main()

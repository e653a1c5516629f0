"""The startup cache (tovik.startup.cache) on the real JVMs: the options each
JDK gets, the file made by a first run and used by the next ones (classes
loaded from it), a changed jar, damaged files, a read-only cache folder, two
starts at once, System.exit, Ctrl+C and a killed first run; every run prints
exactly what the program prints. JDK 25 is optional: its cases say that they
skipped when /usr/lib/jvm/temurin-25-jdk-amd64 is absent."""
import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import JDK17, JDK25, LauncherTestCase, PLATFORM

JAVAC = os.path.join(JDK17, "bin", "javac")
JAR = os.path.join(JDK17, "bin", "jar")

APP = """public class App {
    public static void main(String[] args) throws Exception {
        String what = args.length > 0 ? args[0] : "";
        if (what.equals("options"))
            for (String option : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments())
                System.out.println("option " + option);
        System.out.println("App " + Text.VALUE);
        System.out.flush();
        if (what.equals("exit")) System.exit(Integer.parseInt(args[1]));
        if (what.equals("wait")) while (!new java.io.File(args[1]).exists()) Thread.sleep(20);
    }
}
class Text { static final String VALUE = new String("%s"); }
"""

DYNAMIC_MAGIC = bytes.fromhex("a8ab0bf0")
AOT_MAGIC = bytes.fromhex("a2ab0bf0")


def jdks():
    found = {17: JDK17}
    if os.path.exists(os.path.join(JDK25, "lib", "server", "libjvm.so")):
        found[25] = JDK25
    return found


@unittest.skipUnless(PLATFORM == "linux", "the real JVMs run with the Linux build")
@unittest.skipUnless(os.path.exists(JAVAC), "no JDK at " + JDK17)
class StartupCacheLinuxTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="tovik-cache-")
        os.chmod(cls.work, 0o755)
        cls.jars = {}
        for version in ("v1", "v2"):
            src = os.path.join(cls.work, version)
            os.makedirs(src)
            with open(os.path.join(src, "App.java"), "w") as f:
                f.write(APP % version)
            classes = os.path.join(src, "classes")
            subprocess.run([JAVAC, "--release", "17", "-d", classes, os.path.join(src, "App.java")], check=True)
            cls.jars[version] = os.path.join(src, "app.jar")
            subprocess.run([JAR, "cf", cls.jars[version], "-C", classes, "."], check=True)
        cls.classes = os.path.join(cls.work, "v1", "classes")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    # ---- helpers ----------------------------------------------------------

    def cache_app(self, home, extra="", cache="true"):
        app = self.app(name="hello")
        os.chmod(app.root, 0o755)
        os.makedirs(app.path("lib"))
        shutil.copy(self.jars["v1"], app.path("lib/app.jar"))
        app.write_lap("tovik.main.class=App\ntovik.java.home.path=%s\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n"
                      "tovik.startup.cache=%s\ntovik.debug.file=%s\n"
                      # No user's .vmoptions file: the options here are all the JVM gets.
                      "tovik.vmoptions.user.dir=\n%s"
                      % (home, cache, app.path("debug.log"), extra))
        app.env = {"XDG_CACHE_HOME": app.path("xdg")}
        app.folder_of_cache = app.path("xdg/tovik")
        return app

    def run_app(self, app, *args, **kwargs):
        return app.run(list(args), env=app.env, **kwargs)

    def files(self, app):
        folder = app.folder_of_cache
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def caches(self, app):
        return [f for f in self.files(app) if f.endswith((".jsa", ".aot"))]

    def settled(self, app, timeout=120):
        """The folder once no cache is being made (the AOT cache is made in the
        background after the run): its files."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            names = self.files(app)
            if not any(n.endswith((".tmp", ".aotconf")) for n in names):
                return names
            time.sleep(0.2)
        self.fail("the cache was still being made after %d s: %s" % (timeout, self.files(app)))

    def only_cache(self, app, version):
        names = self.settled(app)
        caches = self.caches(app)
        self.assertEqual(len(caches), 1, names)
        name = caches[0]
        path = os.path.join(app.folder_of_cache, name)
        # Its size is in its name, and it begins as the JVM's files begin.
        self.assertTrue(name.startswith("hello-"), name)
        self.assertEqual(name.rsplit("-", 1)[1], "%d.%s" % (os.path.getsize(path), "aot" if version >= 25 else "jsa"))
        with open(path, "rb") as f:
            self.assertEqual(f.read(4), AOT_MAGIC if version >= 25 else DYNAMIC_MAGIC)
        return path

    def cache_lines(self, app):
        if not os.path.exists(app.path("debug.log")):
            return []
        with open(app.path("debug.log"), "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        return [l[len("Startup cache: "):] for l in lines if l.startswith("Startup cache: ")]

    def options(self, result):
        return [l[len("option "):] for l in result.stdout.splitlines() if l.startswith("option ")]

    def assertClean(self, result, expected="App v1\n", code=0):
        """Exactly the program's output: nothing of the cache on either stream."""
        self.assertEqual(result.code, code, result)
        self.assertEqual(result.stdout, expected, result)
        self.assertEqual(result.stderr, "", result)

    def made(self, app, version):
        """A first run, then the cache it made."""
        self.assertClean(self.run_app(app))
        return self.only_cache(app, version)

    # ---- tests -----------------------------------------------------------

    def test_first_run_makes_the_file_and_later_runs_load_their_classes_from_it(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                add_lap(app, "-Xlog:class+load=info:file=%s\n" % app.path("classes.txt"))
                first = self.run_app(app, "options")
                opts = self.options(first)
                self.assertEqual(first.stdout.splitlines()[-1], "App v1", first)
                self.assertEqual(first.stderr, "", first)
                self.assertEqual(first.code, 0, first)
                folder = app.folder_of_cache + "/"
                if version >= 25:
                    self.assertEqual(opts[:2], ["-Xlog:cds*=off,aot*=off", "-XX:AOTMode=record"], opts)
                    self.assertTrue(opts[2].startswith("-XX:AOTConfiguration=" + folder + "hello-"), opts)
                    self.assertTrue(opts[2].endswith(".aotconf"), opts)
                else:
                    self.assertEqual(opts[0], "-Xlog:cds*=off", opts)
                    self.assertTrue(opts[1].startswith("-XX:ArchiveClassesAtExit=" + folder + "hello-"), opts)
                    self.assertTrue(opts[1].endswith(".tmp"), opts)
                self.assertIn("it did not exist", self.cache_lines(app)[-1])
                cache = self.only_cache(app, version)

                second = self.run_app(app, "options")
                self.assertEqual(second.stdout.splitlines()[-1], "App v1", second)
                self.assertEqual(second.stderr, "", second)
                use = "-XX:AOTCache=" if version >= 25 else "-XX:SharedArchiveFile="
                quiet = "-Xlog:cds*=off,aot*=off" if version >= 25 else "-Xlog:cds*=off"
                self.assertEqual(self.options(second)[:2], [quiet, use + cache])
                self.assertTrue(self.cache_lines(app)[-1].endswith("file %s, it existed: used" % cache),
                                self.cache_lines(app))
                with open(app.path("classes.txt")) as f:
                    loaded = [l for l in f if " App source:" in l or " Text source:" in l]
                self.assertEqual(len(loaded), 2, loaded)
                for line in loaded:
                    self.assertIn("source: shared objects file", line)

    def test_the_key_off_adds_nothing(self):
        for version, home in jdks().items():
            for setting in ("false", None):
                with self.subTest(jdk=version, setting=setting):
                    app = self.cache_app(home, "-Dprobe.cache=off\n", cache=setting or "false")
                    if setting is None:
                        app.write_lap(read_lap(app).replace("tovik.startup.cache=false\n", ""))
                    result = self.run_app(app, "options")
                    self.assertClean(result, "option -Dprobe.cache=off\nApp v1\n")
                    self.assertFalse(os.path.exists(app.path("xdg")))
                    self.assertEqual(self.cache_lines(app), [])

    def test_a_changed_jar_gets_a_new_file_and_its_new_classes_run(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                old = self.made(app, version)
                self.assertClean(self.run_app(app))
                # Rebuilt within the same second as the old one, as a build
                # tool may: the JVM's own check of the jar's time misses that.
                jar = app.path("lib/app.jar")
                stamp = os.stat(jar).st_mtime_ns
                shutil.copy(self.jars["v2"], jar)
                os.utime(jar, ns=(stamp + 1000000, stamp + 1000000))
                self.assertClean(self.run_app(app), "App v2\n")
                new = self.only_cache(app, version)
                self.assertNotEqual(os.path.basename(new), os.path.basename(old))
                self.assertFalse(os.path.exists(old))
                self.assertClean(self.run_app(app), "App v2\n")
                self.assertTrue(self.cache_lines(app)[-1].endswith("file %s, it existed: used" % new))

    def test_damaged_files_are_not_used(self):
        damages = {
            "truncated": lambda p: os.truncate(p, os.path.getsize(p) // 2),
            "junk": lambda p: overwrite(p, os.urandom(os.path.getsize(p))),
            "empty": lambda p: os.truncate(p, 0),
        }
        for version, home in jdks().items():
            for damage, apply in damages.items():
                with self.subTest(jdk=version, damage=damage):
                    app = self.cache_app(home)
                    cache = self.made(app, version)
                    os.chmod(cache, 0o644)
                    apply(cache)
                    # JDK 17 would die of SIGBUS on the truncated file; JDK 25
                    # would print warnings and run without any CDS.
                    self.assertClean(self.run_app(app))
                    self.assertIn("it did not exist", self.cache_lines(app)[-1])
                    # Made again, complete.
                    self.only_cache(app, version)
                    self.assertClean(self.run_app(app))
                    self.assertIn("it existed: used", self.cache_lines(app)[-1])

    def test_a_folder_that_cannot_be_written_changes_nothing(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                folder = app.folder_of_cache
                os.makedirs(folder)
                log_folder = tempfile.mkdtemp(prefix="tovik-cache-log-")
                self.addCleanup(shutil.rmtree, log_folder, True)
                os.chmod(log_folder, 0o777)
                app.write_lap(read_lap(app).replace(app.path("debug.log"), log_folder + "/debug.log"))
                run_as = {}
                if os.geteuid() == 0:
                    # Root writes anywhere: the program runs as nobody, for
                    # whom the folder (root's, 0755) is read-only.
                    for path in (app.root, app.path("lib"), app.path("lib/app.jar"), app.lap, app.exe):
                        os.chmod(path, os.stat(path).st_mode | 0o755)
                    run_as = {"preexec_fn": drop_to_nobody}
                else:
                    os.chmod(folder, 0o555)
                    self.addCleanup(os.chmod, folder, 0o755)
                for args, code in (([], 0), (["exit", "3"], 3)):
                    result = run_direct(app, args, **run_as)
                    # A JVM that cannot write its archive would end with exit
                    # code 1 after the program ran.
                    self.assertClean(result, code=code)
                    self.assertEqual(os.listdir(folder), [])
                with open(log_folder + "/debug.log", "rb") as f:
                    lines = [l for l in f.read().decode("latin-1").splitlines() if l.startswith("Startup cache: ")]
                self.assertEqual(len(lines), 2, lines)
                self.assertIn("cannot be written", lines[-1])

    def test_two_starts_at_once(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                env = dict(os.environ, **app.env)
                procs = [subprocess.Popen([app.exe], cwd=app.root, env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True) for _ in range(2)]
                for proc in procs:
                    out, err = proc.communicate(timeout=120)
                    self.assertEqual((proc.returncode, out, err), (0, "App v1\n", ""))
                self.only_cache(app, version)
                self.assertClean(self.run_app(app))
                self.assertIn("it existed: used", self.cache_lines(app)[-1])

    def test_a_start_while_the_first_run_is_writing_leaves_the_file_to_it(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                first = self.start(app, app.path("go"))
                # The first run's temporary file is there, not yet complete:
                # the second start neither reads it nor writes one of its own.
                self.assertEqual(self.caches(app), [])
                self.assertClean(self.run_app(app))
                self.assertIn("is making the", self.cache_lines(app)[-1])
                with open(app.path("go"), "w"):
                    pass
                out, err = first.communicate(timeout=120)
                self.assertEqual((first.returncode, out, err), (0, "", ""))
                self.only_cache(app, version)

    def test_system_exit_keeps_its_code_and_the_cache_is_made(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                self.assertClean(self.run_app(app, "exit", "3"), code=3)
                self.only_cache(app, version)
                self.assertClean(self.run_app(app, "exit", "5"), code=5)
                self.assertIn("it existed: used", self.cache_lines(app)[-1])

    def start(self, app, flag):
        proc = subprocess.Popen([app.exe, "wait", flag], cwd=app.root, env=dict(os.environ, **app.env),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.assertEqual(proc.stdout.readline(), "App v1\n")
        return proc

    def test_ctrl_c_ends_the_program_as_before_and_the_cache_is_made(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                plain = self.cache_app(home, cache="false")
                proc = self.start(plain, plain.path("never"))
                proc.send_signal(signal.SIGINT)
                out, err = proc.communicate(timeout=120)
                expected_code = proc.returncode

                app = self.cache_app(home)
                proc = self.start(app, app.path("never"))
                proc.send_signal(signal.SIGINT)
                out, err = proc.communicate(timeout=120)
                self.assertEqual((proc.returncode, out, err), (expected_code, "", ""))
                self.only_cache(app, version)
                self.assertClean(self.run_app(app))
                self.assertIn("it existed: used", self.cache_lines(app)[-1])

    def test_a_killed_first_run_leaves_nothing_in_the_way(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home)
                proc = self.start(app, app.path("never"))
                proc.kill()
                proc.communicate(timeout=60)
                # What the killed process left: its marker, nothing complete.
                self.assertEqual(self.caches(app), [])
                self.assertEqual(len(self.files(app)), 1, self.files(app))
                self.assertClean(self.run_app(app))
                self.only_cache(app, version)
                self.assertEqual(len(self.settled(app)), 1, self.files(app))

    def test_a_folder_of_classes_on_the_class_path_runs_without_a_cache(self):
        for version, home in jdks().items():
            with self.subTest(jdk=version):
                app = self.cache_app(home, "-Djava.class.path=%s\n" % self.classes)
                shutil.rmtree(app.path("lib"))
                # The JVM would refuse to write an archive at the end, with
                # exit code 1.
                self.assertClean(self.run_app(app, "exit", "4"), code=4)
                self.assertEqual(self.files(app), [])
                self.assertIn("the class path holds the folder " + self.classes, self.cache_lines(app)[-1])

    @unittest.skipUnless(os.path.exists(JDK25), "no JDK 25 at " + JDK25)
    def test_jdk25_output_passes_through_while_the_aot_status_line_is_left_out(self):
        app = self.cache_app(JDK25, "-Xlog:gc\n")
        result = self.run_app(app)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stderr, "", result)
        lines = result.stdout.splitlines()
        self.assertIn("App v1", lines)
        self.assertTrue(any(l.endswith("[info][gc] Using G1") for l in lines), lines)
        self.assertEqual([l for l in lines if "AOT" in l or "aot" in l], [], lines)
        self.only_cache(app, 25)


def read_lap(app):
    with open(app.lap, "rb") as f:
        return f.read().decode("latin-1")


def overwrite(path, data):
    with open(path, "r+b") as f:
        f.write(data)


def add_lap(app, text):
    with open(app.lap, "ab") as f:
        f.write(text.encode("latin-1"))


def drop_to_nobody():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


def run_direct(app, args, **kwargs):
    proc = subprocess.run([app.exe] + list(args), cwd=app.root, env=dict(os.environ, **app.env),
                          capture_output=True, text=True, timeout=120, **kwargs)

    class Result:
        pass
    result = Result()
    result.code, result.stdout, result.stderr = proc.returncode, proc.stdout, proc.stderr
    return result


if __name__ == "__main__":
    unittest.main()

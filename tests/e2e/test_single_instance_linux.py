"""One instance per user on Linux, with the real JVM: a later start of a
program whose .lap file sets tovik.single.instance hands its arguments and
working directory to the start that owns the instance, which calls the
configured handler (tests/fixtures/java/single) on a thread of its own; the
socket and lock file and their folder; races of first and later starts; an
owner that was killed; handlers that cannot be called or throw; peers that
send broken messages or belong to another user; an owner that does not
answer."""
import fcntl
import glob
import os
import shutil
import socket
import stat
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from harness import JDK17, LauncherTestCase, PLATFORM, SOURCE_DIR, RunningStart, read_text, run, wait_for

JAVA_HOME = JDK17
JAVAC = os.path.join(JAVA_HOME, "bin", "javac")
JAR = os.path.join(JAVA_HOME, "bin", "jar")
SOURCES = os.path.join(SOURCE_DIR, "tests", "fixtures", "java", "single")
# Debian's interpreter: a child that runs as another user cannot reach one
# installed under root's home.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else None
NOBODY = 65534
ACK = b"\x06"
HANDLER_PREFIX = "The single-instance handler %s cannot be called: "


def instance_hash(name):
    """The 16 hex digits that name an instance's files: FNV-1a, 64 bits, of
    the name's UTF-8 bytes."""
    value = 0xcbf29ce484222325
    for byte in name.encode("utf-8"):
        value ^= byte
        value = (value * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % value


def strings_payload(strings):
    """A payload: the count, then each string's length and bytes (str as UTF-8)."""
    raw = [s.encode("utf-8") if isinstance(s, str) else s for s in strings]
    return struct.pack("<I", len(raw)) + b"".join(struct.pack("<I", len(s)) + s for s in raw)


def message(payload, magic=b"TVK1"):
    return magic + struct.pack("<I", len(payload)) + payload


def parse_message(data):
    """The working directory and the arguments of a message a later start sent."""
    if data[:4] != b"TVK1":
        raise AssertionError("no magic: %r" % data[:16])
    (length,) = struct.unpack("<I", data[4:8])
    payload = data[8:]
    if len(payload) != length:
        raise AssertionError("payload of %d bytes announced, %d sent" % (length, len(payload)))
    (count,), at, strings = struct.unpack("<I", payload[:4]), 4, []
    for _ in range(count):
        (size,) = struct.unpack("<I", payload[at:at + 4])
        strings.append(payload[at + 4:at + 4 + size].decode("utf-8"))
        at += 4 + size
    if at != len(payload):
        raise AssertionError("%d bytes left over" % (len(payload) - at))
    return strings[0], strings[1:]


def converse(path, data, timeout=12.0):
    """Connects to the owner's socket, sends `data` and reads its answer:
    (the byte answered, or b"" when the owner closed without one, or None when
    it did neither within `timeout`; seconds from the last byte sent)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
        peer.settimeout(timeout)
        peer.connect(path)
        try:
            if data:
                peer.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            return b"", 0.0
        sent = time.monotonic()
        try:
            answer = peer.recv(1)
        except ConnectionResetError:
            answer = b""
        except socket.timeout:
            answer = None
        return answer, time.monotonic() - sent


class Owner(RunningStart):
    """A start of the program that runs as the owner, its output in files."""

    def __init__(self, test, app, args, env, cwd, tag):
        super().__init__(test, app, [app.exe] + list(args), env, cwd, tag)

    def wait_for_line(self, line, timeout=30):
        return wait_for(lambda: line in self.stdout().splitlines() or self.proc.poll() is not None, timeout) and \
            line in self.stdout().splitlines()

    def __repr__(self):
        return "Owner(code=%r, stdout=%r, stderr=%r)" % (self.proc.poll(), self.stdout()[-2000:],
                                                         self.stderr()[-2000:])


@unittest.skipUnless(PLATFORM == "linux", "the real JVM runs with the Linux build")
@unittest.skipUnless(os.path.exists(JAVAC), "no JDK at " + JAVA_HOME)
class SingleInstanceLinuxTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="tovik-single-")
        classes = os.path.join(cls.work, "classes")
        subprocess.run([JAVAC, "-d", classes] + sorted(glob.glob(os.path.join(SOURCES, "*.java"))), check=True)
        cls.jar = os.path.join(cls.work, "single.jar")
        subprocess.run([JAR, "cf", cls.jar, "-C", classes, "."], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    # ---- set-up ------------------------------------------------------------

    def runtime_dir(self):
        """A fresh $XDG_RUNTIME_DIR, as the system makes one: mode 0700."""
        folder = tempfile.mkdtemp(prefix="tovik-run-")
        os.chmod(folder, 0o700)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def single_app(self, name, handler="single.Owner.handle", main_class="single.Owner", extra=""):
        """An application of one instance per user whose lib folder holds the
        single jar; the .lap file is written in UTF-8."""
        app = self.app()
        os.makedirs(app.path("lib"))
        shutil.copy(self.jar, app.path("lib/single.jar"))
        lap = ("tovik.main.class=%s\ntovik.java.home.path=%s\ntovik.classpath.jars.dir=${SELF_HOME}/lib\n"
               "tovik.single.instance=%s\n-Dsingle.log=%s\n-Dsingle.stop=%s\n-Xmx64m\n-XX:+UseSerialGC\n%s"
               % (main_class, JAVA_HOME, name, app.path("single.log"), app.path("stop"), extra))
        if handler is not None:
            lap += "tovik.single.instance.handler=%s\n" % handler
        app.write_lap(lap.encode("utf-8"))
        return app

    def env(self, runtime, **extra):
        env = dict(os.environ)
        env.pop("TOVIK_DEBUG_FILE", None)
        env["XDG_RUNTIME_DIR"] = runtime
        env.update(extra)
        return env

    def owner(self, app, env, args=(), cwd=None, tag="owner", ready="ready"):
        """Starts the program and waits until it runs main (says `ready`)."""
        owner = Owner(self, app, args, env, cwd, tag)
        self.assertTrue(owner.wait_for_line(ready), owner)
        return owner

    def later(self, app, env, args=(), cwd=None, timeout=30):
        """A later start, run to its end; (result, seconds it took)."""
        started = time.monotonic()
        result = run(app.exe, args, cwd=cwd or app.root, env=env, timeout=timeout)
        return result, time.monotonic() - started

    def assertHandedOff(self, result, seconds):
        """A later start that handed off: exit code 0, nothing printed, soon."""
        self.assertEqual((result.code, result.stdout, result.stderr), (0, "", ""), result)
        self.assertLess(seconds, 5, result)

    def log(self, app):
        return read_text(app.path("single.log")).splitlines()

    def handoffs(self, app):
        return [line for line in self.log(app) if line.startswith("handoff")]

    def wait_for_handoffs(self, app, count, timeout=15):
        wait_for(lambda: len(self.handoffs(app)) >= count, timeout)
        return self.handoffs(app)

    def socket_path(self, folder, name):
        return os.path.join(folder, "tovik-%s.socket" % instance_hash(name))

    # ---- hand-offs ---------------------------------------------------------

    def test_a_later_start_hands_its_arguments_and_directory_to_the_owner(self):
        # A name outside ASCII, arguments from the file and the command line,
        # a working directory of the file's own: the later start sends the
        # vector main would get and the directory it was started in.
        name = "Tovik \u6d4b\u8bd5 single"
        app = self.single_app(name, extra="tovik.main.argument=from lap \u00e9\ntovik.main.argument=\n"
                                          "tovik.working.dir=work\n")
        os.makedirs(app.path("work"))
        runtime = self.runtime_dir()
        env = self.env(runtime)
        args = ["plain", "", "with space", "caf\u00e9 \u4e2d\u6587", "\U0001F600"]
        owner = self.owner(app, env, args)
        # What main got: the command line's arguments, the file's after them,
        # empty ones left out.
        expected = ["plain", "with space", "caf\u00e9 \u4e2d\u6587", "\U0001F600", "from lap \u00e9"]
        self.assertEqual(self.log(app), ["main " + "|".join(expected)], owner)

        caller = app.path("caller \u00e9 dir")
        os.makedirs(caller)
        result, seconds = self.later(app, env, args, cwd=caller)
        self.assertHandedOff(result, seconds)
        self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s %s" % (caller, "|".join(expected))], owner)
        # The later start ran no Java program of its own.
        self.assertEqual([l for l in self.log(app) if l.startswith("main ")], ["main " + "|".join(expected)])
        self.assertNotIn("handler on the main thread", self.log(app))

        # The owner's socket (mode 0600) and lock file, named by the hash of
        # the name's UTF-8 bytes, are all it keeps in $XDG_RUNTIME_DIR.
        digest = instance_hash(name)
        self.assertEqual(sorted(os.listdir(runtime)), ["tovik-%s.lock" % digest, "tovik-%s.socket" % digest])
        mode = os.stat(self.socket_path(runtime, name)).st_mode
        self.assertTrue(stat.S_ISSOCK(mode))
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)
        self.assertIn("main ends", owner.stdout())

    def test_the_handler_form_with_the_directory_is_preferred(self):
        # single.Owner has both forms; single.ArgsOnly only the one without the directory.
        cases = [("single.Owner.handle", "handoff %(dir)s one|two words"),
                 ("single.ArgsOnly.handle", "handoff-args one|two words")]
        for handler, line in cases:
            with self.subTest(handler=handler):
                app = self.single_app("Tovik forms", handler=handler)
                env = self.env(self.runtime_dir())
                owner = self.owner(app, env)
                result, seconds = self.later(app, env, ["one", "two words"])
                self.assertHandedOff(result, seconds)
                self.assertEqual(self.wait_for_handoffs(app, 1), [line % {"dir": app.root}], owner)
                time.sleep(0.3)  # a second, wrong call would show up here
                self.assertEqual(self.log(app), ["main ", line % {"dir": app.root}], owner)
                self.assertEqual(owner.stop(), 0, owner)

    def test_arguments_that_are_not_utf8_arrive_as_main_gets_them(self):
        # Linux keeps such bytes as the lone surrogates U+DC80 to U+DCFF;
        # the handler sees the same UTF-16 units as main.
        app = self.single_app("Tovik bytes", extra="-Dsingle.units=true\n")
        env = self.env(self.runtime_dir())
        args = [b"caf\xe9", "\U0001F600".encode("utf-8"), b"\xff\xfe x"]
        owner = self.owner(app, env, args)
        units = "63 61 66 dce9|d83d de00|dcff dcfe 20 78"
        self.assertEqual(self.log(app), ["main " + units], owner)
        result, seconds = self.later(app, env, args)
        self.assertHandedOff(result, seconds)
        self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s %s" % (app.root, units)], owner)
        self.assertEqual(owner.stop(), 0, owner)

    def test_two_later_starts_at_the_same_moment_are_both_delivered(self):
        app = self.single_app("Tovik two later")
        env = self.env(self.runtime_dir())
        owner = self.owner(app, env)
        procs = [subprocess.Popen([app.exe, "later-%d" % i], cwd=app.root, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE) for i in range(2)]
        for proc in procs:
            out, err = proc.communicate(timeout=30)
            self.assertEqual((proc.returncode, out, err), (0, b"", b""))
        self.assertEqual(sorted(self.wait_for_handoffs(app, 2)),
                         ["handoff %s later-0" % app.root, "handoff %s later-1" % app.root], owner)
        self.assertEqual(owner.stop(), 0, owner)

    def test_of_two_first_starts_at_the_same_moment_one_owns_the_instance(self):
        # Each round a fresh folder: the two race for the lock from nothing.
        # The later one's arguments may arrive before the owner runs main.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                app = self.single_app("Tovik race")
                env = self.env(self.runtime_dir())
                starts = [Owner(self, app, ["start-%d" % i], env, None, "start-%d" % i) for i in range(2)]
                ended = wait_for(lambda: [s for s in starts if not s.alive()], 20)
                self.assertEqual(len(ended), 1, starts)
                later = ended[0]
                owner = starts[1 - starts.index(later)]
                self.assertEqual((later.proc.returncode, later.stdout(), later.stderr()), (0, "", ""), later)
                self.assertTrue(owner.wait_for_line("ready"), owner)
                own, other = "start-%d" % starts.index(owner), "start-%d" % starts.index(later)
                self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s %s" % (app.root, other)], owner)
                self.assertEqual([l for l in self.log(app) if l.startswith("main")], ["main " + own])
                self.assertEqual(owner.stop(), 0, owner)

    def test_hand_offs_before_main_runs_wait_for_main(self):
        # The main class takes two seconds to initialize; a later start that
        # arrives meanwhile reaches the handler only once main runs.
        app = self.single_app("Tovik slow start", main_class="single.SlowStart")
        env = self.env(self.runtime_dir())
        owner = self.owner(app, env, ready="initializing")
        result, seconds = self.later(app, env, ["early"])
        self.assertEqual((result.code, result.stdout, result.stderr), (0, "", ""), result)
        self.assertLess(seconds, 10, result)
        self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s early" % app.root], owner)
        log = self.log(app)
        self.assertEqual(log[:2], ["initializing", "initialized"], log)
        self.assertIn("main ", log)
        self.assertEqual(owner.stop(), 0, owner)

    def test_a_killed_owner_leaves_its_socket_and_the_next_start_owns_the_instance(self):
        name = "Tovik killed"
        app = self.single_app(name)
        runtime = self.runtime_dir()
        env = self.env(runtime)
        first = self.owner(app, env, ["first"], tag="first")
        first.proc.kill()
        first.proc.wait()
        self.assertTrue(stat.S_ISSOCK(os.stat(self.socket_path(runtime, name)).st_mode), "no stale socket left")
        second = self.owner(app, env, ["second"], tag="second")
        result, seconds = self.later(app, env, ["third"])
        self.assertHandedOff(result, seconds)
        self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s third" % app.root], second)
        self.assertEqual([l for l in self.log(app) if l.startswith("main")], ["main first", "main second"])
        self.assertIn("handoff %s third" % app.root, second.stdout().splitlines())
        self.assertEqual(second.stop(), 0, second)

    # ---- handlers that fail ------------------------------------------------

    def test_a_handler_that_cannot_be_called_is_reported_once_and_the_program_runs_on(self):
        cases = [("single.Nowhere.handle", "no such class", "the class single.Nowhere is not found"),
                 ("single.Owner.nothing", "no such method",
                  "single.Owner has no public static method nothing(String[], String) or nothing(String[])"),
                 ("single.Hidden.handle", "not public",
                  "single.Hidden has no public static method handle(String[], String) or handle(String[])")]
        for handler, why, reason in cases:
            with self.subTest(why=why):
                app = self.single_app("Tovik bad handler", handler=handler)
                runtime = self.runtime_dir()
                debug = app.path("debug.log")
                owner = self.owner(app, self.env(runtime, TOVIK_DEBUG_FILE=debug))
                prefix = HANDLER_PREFIX % handler

                def reported():
                    return [l for l in owner.stderr().splitlines() if l.startswith(prefix)]

                result, seconds = self.later(app, self.env(runtime), ["one"])
                self.assertHandedOff(result, seconds)
                self.assertTrue(wait_for(reported, 10), owner)
                result, seconds = self.later(app, self.env(runtime), ["two"])
                self.assertHandedOff(result, seconds)
                time.sleep(1)  # a second report would show up here
                self.assertEqual(len(reported()), 1, owner)
                self.assertEqual(reported()[0], prefix + reason, owner)
                self.assertEqual(len([l for l in read_text(debug).splitlines() if l.startswith(prefix)]), 1,
                                 read_text(debug))
                self.assertNotIn("Exception in thread", owner.stderr())
                self.assertEqual(self.log(app), ["main "], owner)
                self.assertTrue(owner.alive(), owner)
                self.assertEqual(owner.stop(), 0, owner)
                self.assertIn("main ends", owner.stdout())

    def test_an_exception_out_of_the_handler_is_printed_and_the_owner_serves_on(self):
        app = self.single_app("Tovik throwing", handler="single.Throwing.handle")
        env = self.env(self.runtime_dir())
        owner = self.owner(app, env)
        for word in ("first", "second"):
            result, seconds = self.later(app, env, [word])
            self.assertHandedOff(result, seconds)
        # Each hand-off is its own call: no order between them is promised.
        self.assertEqual(sorted(self.wait_for_handoffs(app, 2)), ["handoff %s first" % app.root,
                                                                  "handoff %s second" % app.root], owner)
        self.assertTrue(wait_for(lambda: owner.stderr().count("Exception in thread") == 2, 10), owner)
        for word in ("first", "second"):
            self.assertIn("java.lang.IllegalStateException: handler failed for " + word, owner.stderr())
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)

    # ---- the socket --------------------------------------------------------

    def test_broken_messages_are_refused_and_the_owner_stays_up(self):
        name = "Tovik hostile"
        app = self.single_app(name)
        runtime = self.runtime_dir()
        env = self.env(runtime)
        owner = self.owner(app, env)
        path = self.socket_path(runtime, name)

        good = strings_payload(["/d", "hostile"])
        broken = [
            ("bad magic", message(good, magic=b"TVK0")),
            ("garbage", bytes(range(256)) * 2),
            ("an announced length of 2 GB", b"TVK1" + struct.pack("<I", 0x80000000)),
            ("an announced length of 1 MB and a byte", b"TVK1" + struct.pack("<I", 1048577) + good),
            ("no count", message(b"")),
            ("no working directory", message(struct.pack("<I", 0))),
            ("more strings counted than sent", message(struct.pack("<I", 3) + good[4:])),
            ("a string past the payload", message(good + struct.pack("<I", 100) + b"hostile")),
            ("bytes left over", message(good + b"\0\0\0")),
            ("invalid UTF-8", message(strings_payload(["/d", b"hostile \xff\xfe"]))),
            ("overlong UTF-8", message(strings_payload(["/d", b"hostile \xc0\xaf"]))),
            ("a cut UTF-8 sequence", message(strings_payload(["/d", b"hostile \xe4\xb8"]))),
        ]
        for what, data in broken:
            with self.subTest(what):
                answer, seconds = converse(path, data)
                self.assertEqual(answer, b"", what)
                # At once: the owner does not wait for bytes it will not take.
                self.assertLess(seconds, 3, what)
                self.assertTrue(owner.alive(), owner)

        # Peers that go silent, with nothing or part of a message sent, are
        # dropped after five seconds.
        silent = {}

        def silent_peer(key, data):
            silent[key] = converse(path, data, timeout=20)

        peers = [threading.Thread(target=silent_peer, args=(key, data))
                 for key, data in (("nothing", b""), ("a part", b"TVK1" + struct.pack("<I", 100) + b"hos"))]
        for peer in peers:
            peer.start()
        for peer in peers:
            peer.join(30)
        for key, (answer, seconds) in silent.items():
            self.assertEqual(answer, b"", key)
            self.assertGreater(seconds, 4, key)
            self.assertLess(seconds, 11.5, key)
        self.assertEqual(len(silent), 2)

        # Whole messages, the largest payload among them, are taken.
        raw_dir, raw_args = "/raw dir \u00e9", ["raw one", "\u00fc\u4e2d\U0001F600"]
        self.assertEqual(converse(path, message(strings_payload([raw_dir] + raw_args)))[0], ACK)
        # The count, the directory with its length, the argument's length.
        big = "b" * (1048576 - 4 - (4 + len("/big")) - 4)
        largest = message(strings_payload(["/big", big]))
        self.assertEqual(len(largest), 8 + 1048576)
        self.assertEqual(converse(path, largest)[0], ACK)
        result, seconds = self.later(app, env, ["after"])
        self.assertHandedOff(result, seconds)
        self.assertEqual(sorted(self.wait_for_handoffs(app, 3)),
                         sorted(["handoff %s %s" % (raw_dir, "|".join(raw_args)), "handoff /big " + big,
                                 "handoff %s after" % app.root]))
        self.assertFalse([l for l in self.log(app) if "hostile" in l], self.log(app)[:5])
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs root to start a peer of another user")
    @unittest.skipUnless(SYSTEM_PYTHON, "no /usr/bin/python3 for the other user")
    def test_a_peer_of_another_user_is_refused(self):
        name = "Tovik other user"
        app = self.single_app(name)
        runtime = self.runtime_dir()
        env = self.env(runtime)
        owner = self.owner(app, env)
        path = self.socket_path(runtime, name)
        # Folder and socket opened to everyone: only the owner's check of the
        # peer's user stands between them.
        os.chmod(runtime, 0o777)
        os.chmod(path, 0o666)
        script = ("import socket, struct, sys\n"
                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                  "s.settimeout(12)\n"
                  "try:\n"
                  "    s.connect(sys.argv[1])\n"
                  "except OSError as e:\n"
                  "    print('cannot connect: %s' % e); sys.exit()\n"
                  "try:\n"
                  "    s.sendall(bytes.fromhex(sys.argv[2]))\n"
                  "    answer = s.recv(1)\n"
                  "except (BrokenPipeError, ConnectionResetError):\n"
                  "    answer = b''\n"
                  "print('answered %r' % answer if answer else 'closed')\n")
        data = message(strings_payload(["/d", "from another user"]))
        peer = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                               SYSTEM_PYTHON, "-c", script, path, data.hex()], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(peer.stdout.strip(), "closed", peer)
        result, seconds = self.later(app, env, ["same user"])
        self.assertHandedOff(result, seconds)
        self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s same user" % app.root], owner)
        self.assertTrue(owner.alive(), owner)
        self.assertEqual(owner.stop(), 0, owner)
        self.assertEqual(self.handoffs(app), ["handoff %s same user" % app.root])

    def test_an_owner_that_does_not_answer(self):
        # A process holds the lock and takes the connection, reads all and
        # never answers: the later start gives up after ten seconds.
        name = "Tovik hung"
        app = self.single_app(name, extra="tovik.main.argument=from lap\n")
        runtime = self.runtime_dir()
        digest = instance_hash(name)
        lock = os.open(os.path.join(runtime, "tovik-%s.lock" % digest), os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, lock)
        fcntl.flock(lock, fcntl.LOCK_EX)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(self.socket_path(runtime, name))
        server.listen(4)
        received = []

        def take():
            connection, _ = server.accept()
            with connection:
                connection.settimeout(20)
                data = b""
                try:
                    while True:
                        chunk = connection.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                        received[:] = [data]
                except OSError:
                    pass

        taker = threading.Thread(target=take, daemon=True)
        taker.start()
        caller = app.path("caller")
        os.makedirs(caller)
        result, seconds = self.later(app, self.env(runtime), ["x y", "\u00e9"], cwd=caller)
        self.assertFailure(result, name + " is already running and does not respond.")
        self.assertGreater(seconds, 9.5, result)
        self.assertLess(seconds, 13, result)
        self.assertEqual(result.stdout, "", result)
        # What it sent: its directory and the arguments main would get.
        self.assertEqual(len(received), 1, "nothing received")
        self.assertEqual(parse_message(received[0]), (caller, ["x y", "\u00e9", "from lap"]))
        self.assertEqual(self.log(app), [])

    # ---- the socket's folder without $XDG_RUNTIME_DIR -----------------------

    def test_without_a_runtime_folder_a_private_folder_under_tmpdir_is_used(self):
        name = "Tovik tmpdir"
        for runtime in (None, "relative/run"):
            with self.subTest(runtime=runtime):
                app = self.single_app(name)
                tmp = tempfile.mkdtemp(prefix="tovik-tmpdir-")
                self.addCleanup(shutil.rmtree, tmp, True)
                env = self.env("", TMPDIR=tmp)
                if runtime is None:
                    del env["XDG_RUNTIME_DIR"]
                else:
                    env["XDG_RUNTIME_DIR"] = runtime
                owner = self.owner(app, env)
                folder = os.path.join(tmp, "tovik-%d" % os.getuid())
                info = os.stat(folder)
                self.assertEqual((stat.S_IMODE(info.st_mode), info.st_uid), (0o700, os.getuid()))
                self.assertTrue(stat.S_ISSOCK(os.stat(self.socket_path(folder, name)).st_mode))
                if runtime:
                    self.assertFalse(os.path.exists(app.path(runtime)))
                result, seconds = self.later(app, env, ["z"])
                self.assertHandedOff(result, seconds)
                self.assertEqual(self.wait_for_handoffs(app, 1), ["handoff %s z" % app.root], owner)
                self.assertEqual(owner.stop(), 0, owner)

    def test_a_folder_of_another_user_or_open_to_others_is_refused(self):
        # ${TMPDIR}/tovik-UID made by someone else before: the program does
        # not put its socket there, and says so.
        cases = [("open to others", 0o777, None)]
        if os.geteuid() == 0:
            cases.append(("of another user", 0o700, NOBODY))
        for what, mode, owner_uid in cases:
            with self.subTest(what):
                app = self.single_app("Tovik refused")
                tmp = tempfile.mkdtemp(prefix="tovik-tmpdir-")
                self.addCleanup(shutil.rmtree, tmp, True)
                folder = os.path.join(tmp, "tovik-%d" % os.geteuid())
                os.mkdir(folder)
                os.chmod(folder, mode)
                if owner_uid is not None:
                    os.chown(folder, owner_uid, owner_uid)
                env = self.env("", TMPDIR=tmp)
                del env["XDG_RUNTIME_DIR"]
                result = run(app.exe, ["x"], cwd=app.root, env=env, timeout=30)
                self.assertEqual(result.code, 1, result)
                self.assertEqual(len(result.boxes), 1, result)
                self.assertTrue(result.text.startswith("Error in Java launcher. "), result)
                self.assertIn(folder, result.text)
                self.assertEqual(os.listdir(folder), [])
                self.assertEqual(self.log(app), [])


if __name__ == "__main__":
    unittest.main()

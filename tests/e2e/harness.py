"""Runs the built launcher the way a user does, on Linux or under Wine.

An App is a temporary application folder holding a copy of the launcher under
the application's name and its ".lap" file. run() starts it and returns what
the user would see: the exit code and the text and caption of the warning
(Windows: read from Wine's relay trace of MessageBoxW; Linux: the line on
standard error).
"""
import fcntl
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

PLATFORM = os.environ.get("TOVIK_PLATFORM", "linux")
PROGRAM = os.environ.get("TOVIK_PROGRAM", "")
# The console program of a Windows build (TovikConsole64.exe, TovikConsole32.exe,
# TovikConsoleArm64.exe).
CONSOLE_PROGRAM = os.environ.get("TOVIK_CONSOLE_PROGRAM", "")
BUILD_DIR = os.environ.get("TOVIK_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("TOVIK_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
# arm64: the ARM64 programs, run under Wine for ARM64 inside the arm64 root
# (scripts/arm64-root, scripts/arm64-run) through qemu's user-mode emulation.
WINDOWS = PLATFORM in ("win64", "win32", "arm64")
# The program is the sanitizer build: it cannot host a real JVM.
SANITIZED = os.environ.get("TOVIK_SANITIZED", "0") == "1"
SEP = "\\" if WINDOWS else "/"
LIST_SEP = ";" if WINDOWS else ":"
EXE_SUFFIX = ".exe" if WINDOWS else ""
WINE_DIR = "/usr/lib/wine"
# The real JVMs of the Linux tests: OpenJDK 17 from Debian (scripts/install-deps)
# and, where the machine has it, Temurin 25 (its cases say so when they skip).
JDK17 = os.environ.get("TOVIK_JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64")
JDK25 = "/usr/lib/jvm/temurin-25-jdk-amd64"


def _project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(Tovik VERSION ([0-9.]+)", f.read()).group(1)


# The launcher's version, as its debug log names it.
VERSION = _project_version()


# What the windowed programs say when the .lap file names a service.
SERVICE_REFUSAL = "Use the TovikConsole32.exe or TovikConsole64.exe for Windows services."


def make_link_chain(top, depth=20):
    """A chain of `depth` folders below `top`, each holding a jar and, besides
    its next folder, two links to it ("x", "y"): every folder has three names
    in its parent, so a scan that walks each name would see 3^depth folders."""
    level = top
    for i in range(depth + 1):
        os.makedirs(level, exist_ok=True)
        open(os.path.join(level, "level-%d.jar" % i), "wb").close()
        if i < depth:
            os.makedirs(os.path.join(level, "next"))
            os.symlink(os.path.join(level, "next"), os.path.join(level, "x"))
            os.symlink(os.path.join(level, "next"), os.path.join(level, "y"))
        level = os.path.join(level, "next")


def skip_unless(*platforms):
    return unittest.skipUnless(PLATFORM in platforms, "not for the %s build" % PLATFORM)


class Result:
    def __init__(self, code, stdout, stderr, boxes):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr
        self.boxes = boxes  # list of (caption, text)

    @property
    def text(self):
        """Text of the one warning shown, or None."""
        return self.boxes[-1][1] if self.boxes else None

    @property
    def caption(self):
        return self.boxes[-1][0] if self.boxes else None

    @property
    def error_lines(self):
        """The lines on standard error, without Wine's trace of the message box."""
        return [l for l in _strip_relay(self.stderr).splitlines() if l.strip()]

    @property
    def error_text(self):
        """The launcher's failure on standard error as the box would show it
        (console programs, Linux): its first line and the lines after it that
        are indented by two blanks, joined by line feeds; None without one."""
        return failure_text(self.error_lines)

    def __repr__(self):
        return "Result(code=%r, boxes=%r, stdout=%r, stderr=%r)" % (
            self.code, self.boxes, self.stdout[-2000:], _strip_relay(self.stderr)[-2000:])


def failure_text(lines):
    """The last failure among standard error's lines: the last line that is
    not indented, with the indented lines after it (indentation removed)."""
    if not lines:
        return None
    start = len(lines) - 1
    while start > 0 and lines[start].startswith("  "):
        start -= 1
    return "\n".join([lines[start]] + [line[2:] for line in lines[start + 1:]])


def _strip_relay(stderr):
    return "\n".join(l for l in stderr.splitlines() if ":trace:relay:" not in l and ":Call " not in l
                     and ":Ret " not in l and "Starting thread" not in l)


# ---- Wine -------------------------------------------------------------------

def _claim_wine_prefix():
    """Test files that run x86 Windows programs each take a prefix of their own: the
    first of build/wine/slot-N whose claim no other running test file holds,
    kept for as long as this process runs. Test files then run side by side
    (ctest -j), each with its own registry, services and wineserver; the
    prefixes are copies of one template (scripts/wine-env), made once. A
    prefix named by TOVIK_WINEPREFIX is taken as it is."""
    if PLATFORM == "arm64" or os.environ.get("TOVIK_WINEPREFIX"):
        return None
    folder = os.path.join(SOURCE_DIR, "build", "wine")
    os.makedirs(folder, exist_ok=True)
    slot = 0
    while True:
        lock = open(os.path.join(folder, "slot-%d.claim" % slot), "wb")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            lock.close()
            slot += 1
            continue
        os.environ["TOVIK_WINEPREFIX"] = os.path.join(folder, "slot-%d" % slot)
        return lock


# Held until the process ends.
_WINE_PREFIX_LOCK = _claim_wine_prefix()


def program_env(extra=None):
    """The environment a program under test gets: this one without the
    JDK_JAVA_OPTIONS of whoever runs the tests (it would reach every JVM),
    then `extra`, where None removes a variable."""
    env = dict(os.environ)
    env.pop("JDK_JAVA_OPTIONS", None)
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def wine_env(extra=None):
    bits = "32" if PLATFORM == "win32" else "64"
    env = program_env()
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    if PLATFORM == "arm64":
        # The ARM64 programs' own prefix (scripts/wine-runarm64).
        env["WINEPREFIX"] = env.get("TOVIK_ARM64_WINEPREFIX", os.path.join(SOURCE_DIR, "build", "wineprefix-arm64"))
    else:
        # Both x86 programs share the 64-bit prefix: it runs 32-bit programs as well.
        env["WINEPREFIX"] = env.get("TOVIK_WINEPREFIX", os.path.join(SOURCE_DIR, "build", "wineprefix64"))
    env.pop("WINEARCH", None)
    env["WINEARCH_BITS"] = bits
    return program_env(dict(env, **(extra or {})))


def wine_script(name):
    """The command (a list) of one of the project's Wine scripts: wine-run64
    and wine-run32 start a program in the prefix as the builds' tests do
    (and without address-space randomization: scripts/wine-env says why)."""
    return [os.path.join(SOURCE_DIR, "scripts", name)]


def wine_loader():
    """Wine's loader of this build's programs (x86 builds)."""
    return os.path.join(WINE_DIR, "wine" if PLATFORM == "win32" else "wine64")


def wine64_command():
    """The command (a list) that starts a program with the 64-bit x86 loader
    (Wine's own programs, and tools that are 64-bit programs in every build)."""
    return wine_script("wine-run64")


def wine_tool(name):
    """The command (a list) that runs one of Wine's programs ("wine64",
    "wineserver") for this build: for the ARM64 build, Wine for ARM64 inside
    the arm64 root."""
    if PLATFORM == "arm64":
        return [os.path.join(SOURCE_DIR, "scripts", "arm64-run"), os.path.join(WINE_DIR, name)]
    return [os.path.join(WINE_DIR, name)]


def wine_loader_command():
    """The command (a list) that starts a program of this build under Wine."""
    if PLATFORM == "arm64":
        return wine_tool("wine64")
    return wine_script("wine-run32" if PLATFORM == "win32" else "wine-run64")


def ensure_wine_prefix():
    """Makes the private prefix once (a copy of the tree's template prefix,
    scripts/wine-env), without starting a session in it."""
    script = wine_script("wine-runarm64" if PLATFORM == "arm64" else "wine-run64")
    subprocess.run(script + ["--version"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=900)


def wine_server_start():
    """A session of the prefix that lasts until wine_server_stop(): its
    wineserver is made persistent before any program runs (a server that a
    program started ends its session seconds after the program, and every
    later run would start a new one: Wine's services, its desktop, seconds
    each), and its first process starts Wine's services."""
    ensure_wine_prefix()
    if subprocess.run(wine_tool("wineserver") + ["-p"], env=wine_env(), timeout=120).returncode != 0:
        # A server of another start was running (and stays only as long as
        # its programs): this session replaces it.
        wine_server_stop()
        subprocess.run(wine_tool("wineserver") + ["-p"], env=wine_env(), timeout=120, check=True)
    # The services keep the standard streams of the process that started
    # them: here, not in a run whose output is read (that read would wait
    # for them). The x86 builds start the session with the 64-bit loader:
    # under emulation a 32-bit process takes a minute to start.
    first = wine_loader_command() if PLATFORM == "arm64" else wine64_command()
    subprocess.run(first + ["cmd", "/c", "exit"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=600)


def wine_server_stop():
    """Ends the prefix's session, and waits until its server has gone."""
    for option in ("-k", "-w"):
        subprocess.run(wine_tool("wineserver") + [option], env=wine_env(), timeout=120,
                       stderr=subprocess.DEVNULL)


def wine_services_session(stderr_path):
    """A new persistent session of the prefix whose first process (which
    starts the service manager) writes Wine's event-log messages to
    stderr_path: the services it starts inherit that standard error. A second
    command then does not wait for the manager's output."""
    ensure_wine_prefix()
    wine_server_stop()
    subprocess.run([os.path.join(WINE_DIR, "wineserver"), "-p"], env=wine_env(), timeout=60, check=True)
    env = wine_env({"WINEDEBUG": "-all,err+eventlog"})
    with open(stderr_path, "wb") as err:
        subprocess.run(wine64_command() + ["cmd", "/c", "exit"], env=env, stdout=subprocess.DEVNULL,
                       stderr=err, timeout=300)


def wine_command(*args, timeout=120):
    """Runs one of Wine's own programs (sc, net, reg) with the 64-bit loader;
    (exit code, standard output)."""
    out = subprocess.run(wine64_command() + list(args), env=wine_env({"WINEDEBUG": "-all"}),
                         capture_output=True, timeout=timeout)
    return out.returncode, out.stdout.decode("utf-8", "replace")


def parse_sc_query(text):
    """The fields of `sc query NAME`: state, exit codes, checkpoint."""
    d = dict(re.findall(r'^\s*([A-Z_0-9]+)\s*:\s*(.*?)\s*$', text, re.M))
    return {"state": d["STATE"].split()[1], "win32_exit": int(d["WIN32_EXIT_CODE"].split()[0]),
            "service_exit": int(d["SERVICE_EXIT_CODE"].split()[0]), "checkpoint": int(d["CHECKPOINT"], 16),
            "wait_hint": int(d["WAIT_HINT"], 16)}


def wine_reg(*args):
    """Runs Wine's reg.exe with the given arguments (for example "add", key, ...)."""
    out = subprocess.run(wine_loader_command() + ["reg"] + list(args), env=wine_env(), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, timeout=300)
    return out.returncode


def to_windows_path(path):
    """A Linux path as the Windows program sees it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program_path(path):
    return to_windows_path(path) if WINDOWS else os.path.abspath(path)


_ESCAPE = re.compile(r'\\(x[0-9a-fA-F]{2}|[0-9a-fA-F]{4}|.)')


def _unescape_wine(text):
    def repl(m):
        s = m.group(1)
        if len(s) == 4:
            return chr(int(s, 16))
        if s.startswith("x") and len(s) == 3:
            return chr(int(s[1:], 16))
        return {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "0": "\0"}.get(s, s)
    # The trace shows UTF-16 units: a character beyond U+FFFF is a pair of them.
    return _ESCAPE.sub(repl, text).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


# Wine's trace cuts long strings and marks the cut with "..." after the quote;
# such a text is returned with TRUNCATED ("\u2026") at its end.
_BOX = re.compile(r'Call user32\.MessageBoxW\([0-9a-fA-F]+,[0-9a-fA-F]+ L"((?:[^"\\]|\\.)*)"(\.\.\.)?,[0-9a-fA-F]+ L"((?:[^"\\]|\\.)*)"(\.\.\.)?,([0-9a-fA-F]+)\)')
TRUNCATED = "\u2026"


def parse_boxes(stderr):
    boxes = []
    for line in stderr.splitlines():
        m = _BOX.search(line)
        if m:
            text = _unescape_wine(m.group(1)) + (TRUNCATED if m.group(2) else "")
            caption = _unescape_wine(m.group(3)) + (TRUNCATED if m.group(4) else "")
            boxes.append((caption, text))
            # A warning (MB_ICONWARNING), with OK, or Yes and No where it
            # offers a page to open.
            if int(m.group(5), 16) not in (MB_WARNING_OK, MB_WARNING_YES_NO):
                raise AssertionError("message box style is %s, not 0x30 or 0x34: %s" % (m.group(5), line))
    return boxes


MB_WARNING_OK = 0x30
MB_WARNING_YES_NO = 0x34


def parse_box_styles(stderr):
    """The style of each message box in Wine's trace, in order."""
    return [int(m.group(5), 16) for m in map(_BOX.search, stderr.splitlines()) if m]


# ---- applications -----------------------------------------------------------

class App:
    """A temporary application folder with the launcher copied in."""

    def __init__(self, name="demo", exe_name=None, subdir="", root=None, program=None):
        self.root = root or tempfile.mkdtemp(prefix="tovik-e2e-")
        self.folder = os.path.join(self.root, subdir) if subdir else self.root
        os.makedirs(self.folder, exist_ok=True)
        self.exe = os.path.join(self.folder, exe_name or (name + EXE_SUFFIX))
        shutil.copy2(program or PROGRAM, self.exe)
        base = os.path.basename(self.exe)
        if base.upper().endswith(".EXE"):
            base = base[:-4]
        else:
            base = base
        self.lap = os.path.join(self.folder, base + ".lap")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, relative=""):
        return os.path.join(self.root, relative) if relative else self.root

    def write(self, relative, data):
        target = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(target, mode) as f:
            f.write(data)
        return target

    def write_lap(self, data):
        """The .lap file's content: bytes as they are, text as Latin-1 with LF line ends."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(self.lap, "wb") as f:
            f.write(data)

    def run(self, args=(), cwd=None, env=None, timeout=120, exe=None):
        return run(exe or self.exe, args, cwd=cwd or self.root, env=env, timeout=timeout)


def run(exe, args=(), cwd=None, env=None, timeout=120):
    if WINDOWS:
        cmd = wine_loader_command() + [exe] + list(args)
        full_env = wine_env(env)
        full_env["WINEDEBUG"] = "-all,+relay"
        proc = subprocess.run(cmd, cwd=cwd, env=full_env, capture_output=True, timeout=timeout)
        stderr = proc.stderr.decode("utf-8", "replace")
        return Result(proc.returncode, proc.stdout.decode("utf-8", "replace"), stderr, parse_boxes(stderr))
    proc = subprocess.run([exe] + list(args), cwd=cwd, env=program_env(env), capture_output=True, timeout=timeout)
    stderr = proc.stderr.decode("utf-8", "replace")
    lines = [l for l in stderr.splitlines() if l.strip()]
    boxes = [(exe, failure_text(lines))] if proc.returncode == 1 and lines else []
    return Result(proc.returncode, proc.stdout.decode("utf-8", "replace"), stderr, boxes)


class LauncherTestCase(unittest.TestCase):
    """Starts a persistent wineserver for the Windows builds around the class."""

    @classmethod
    def setUpClass(cls):
        if WINDOWS:
            wine_server_start()

    @classmethod
    def tearDownClass(cls):
        if WINDOWS:
            wine_server_stop()

    def app(self, **kwargs):
        app = App(**kwargs)
        self.addCleanup(app.close)
        return app

    def assertNoAcceptableJvm(self, result, default="Error in Java launcher."):
        """One warning whose first line says that no JVM is acceptable, the
        explanation on the lines after it, and exit code 1."""
        self.assertEqual(result.code, 1, result)
        self.assertEqual(len(result.boxes), 1, result)
        lines = result.text.split("\n")
        self.assertEqual(lines[0], default + " No acceptable JVMs were found.", result)
        self.assertTrue(any(line.startswith("Found: ") for line in lines[1:]), result)

    def assertFailure(self, result, message, default="Error in Java launcher."):
        """One warning with the default text, a blank and `message` (or the
        default text alone when message is None), and exit code 1."""
        self.assertEqual(result.code, 1, result)
        expected = default if message is None else default + " " + message
        self.assertEqual(result.text, expected, result)
        self.assertEqual(len(result.boxes), 1, result)


class ProbeJarTestCase(LauncherTestCase):
    """Compiles the probe classes (tests/fixtures/java/probe) with OpenJDK 17
    into `cls.jar`, in a work folder `cls.work` removed after the class."""

    work_prefix = "tovik-probe-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix=cls.work_prefix)
        classes = os.path.join(cls.work, "classes")
        sources = sorted(glob.glob(os.path.join(SOURCE_DIR, "tests", "fixtures", "java", "probe", "*.java")))
        subprocess.run([os.path.join(JDK17, "bin", "javac"), "-d", classes] + sources, check=True)
        cls.jar = os.path.join(cls.work, "probe.jar")
        subprocess.run([os.path.join(JDK17, "bin", "jar"), "cf", cls.jar, "-C", classes, "."], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()


def wait_for(predicate, timeout, step=0.05):
    """The predicate's value once it is true, or its last value when
    `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def read_text(path):
    """A file's text as UTF-8; empty when there is no file yet."""
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


class RunningStart:
    """A start of the program left running while the test goes on (an
    instance's owner), its output in files of the app's folder; killed at
    the test's end. The tests' main methods wait until the app's file
    "stop" exists."""

    def __init__(self, test, app, command, env, cwd=None, tag="owner"):
        self.app = app
        self.out = app.path(tag + ".out")
        self.err = app.path(tag + ".err")
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.proc = subprocess.Popen(command, cwd=cwd or app.root, env=env, stdout=out, stderr=err)
        test.addCleanup(self.kill)

    def stdout(self):
        return read_text(self.out)

    def stderr(self):
        return read_text(self.err)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """Lets main return; the exit code."""
        open(self.app.path("stop"), "wb").close()
        return self.proc.wait(timeout=60)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

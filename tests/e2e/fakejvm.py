"""A Java home for the Windows builds made of the test libraries in
tests/fixtures: bin\\server\\jvm.dll is the recording test JVM, bin holds the
library that the test JVM imports, and on request the splash-screen library
and C run-time libraries. The libraries append what they were called with to
a record file, one tab-separated line per call."""
import os
import re
import shutil

from harness import BUILD_DIR, to_windows_path

FIXTURES = os.path.join(BUILD_DIR, "fixtures", "bin")


def make_java_home(app, home="jre", splash=True, runtimes=("msvcr71.dll",), runtime_import=True):
    """Builds the Java home inside the application folder; returns its path."""
    root = app.path(home)
    os.makedirs(os.path.join(root, "bin", "server"), exist_ok=True)
    shutil.copy(os.path.join(FIXTURES, "testjvm.dll"), os.path.join(root, "bin", "server", "jvm.dll"))
    if runtime_import:
        shutil.copy(os.path.join(FIXTURES, "testjvmrt.dll"), os.path.join(root, "bin", "testjvmrt.dll"))
    if splash:
        shutil.copy(os.path.join(FIXTURES, "testsplash.dll"), os.path.join(root, "bin", "splashscreen.dll"))
    for name in runtimes:
        shutil.copy(os.path.join(FIXTURES, "testcrt.dll"), os.path.join(root, "bin", name))
    return root


def record_env(app, failure="", main=""):
    """The environment that points the test libraries at the app's record file."""
    # Wine has run-time libraries of its own under the names msvcr71.dll and
    # msvcr100.dll, which it would load in place of the test's.
    return {"TOVIK_FIXTURE_RECORD": to_windows_path(app.path("record.txt")),
            "TOVIK_TESTJVM_FAIL": failure, "TOVIK_TESTJVM_MAIN": main,
            "WINEDLLOVERRIDES": "mscoree,mshtml=;msvcr71,msvcr100=n"}


def write_fixture_settings(app, **settings):
    """The test libraries' settings as a file in the application home, for a
    process that does not inherit the test's environment (a service, which
    the launcher runs in the home). Keys: record (a path, relative to the
    home by default), failure, main, print, lines."""
    names = {"record": "TOVIK_FIXTURE_RECORD", "failure": "TOVIK_TESTJVM_FAIL", "main": "TOVIK_TESTJVM_MAIN",
             "print": "TOVIK_TESTJVM_PRINT", "lines": "TOVIK_TESTJVM_LINES"}
    settings.setdefault("record", "record.txt")
    app.write("tovik-fixture.env", "".join("%s=%s\n" % (names[k], v) for k, v in settings.items()))


def records(app):
    """The recorded calls, each a list: the call's name, then its fields
    (bytes that are not UTF-8, such as ANSI text, kept as surrogate escapes)."""
    path = app.path("record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape")
    return [[_unescape(field) for field in line.split("\t")] for line in text.split("\n") if line]


def _unescape(field):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), field)


def named(app, name):
    return [r for r in records(app) if r[0] == name]

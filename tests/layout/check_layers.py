#!/usr/bin/env python3
"""Checks that the launcher's source folders include only the folders they
stand on, as docs/architecture.md draws them, and that operating-system headers
are included only in platform/ (and in the programs' entry files, for their
entry's declaration).

Run: python3 tests/layout/check_layers.py [SOURCE_ROOT]; exit code 0 when every
include goes in an allowed direction, 1 with one line per offending include.
"""
import os
import re
import sys

# What each folder stands on directly. A folder may include itself, these
# folders and everything they stand on in turn; nothing else (docs/architecture.md).
STANDS_ON = {
    "platform": [],
    "base": ["platform"],
    "jni": ["base"],
    "jar": ["base"],
    "jvm": ["base"],
    "config": ["jvm"],
    "cache": ["config", "jar", "jni"],
    "launch": ["cache"],
    # One instance per user: the hand-off's protocol and its two ends.
    "instance": ["base"],
    # Windows services: their settings, installation and the service process.
    "service": ["launch"],
    "startup": ["service", "instance"],
    # tovik-pack: beside the launcher, on the configuration reader (which
    # checks the .lap file it embeds) and the jar reader (which checks the
    # jar it builds in).
    "pack": ["config", "jar"],
    "programs": ["startup", "pack"],
}


def below(folder, seen=None):
    """Every folder that `folder` stands on, directly or through another."""
    seen = set() if seen is None else seen
    for lower in STANDS_ON[folder]:
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


ALLOWED = {folder: below(folder) for folder in STANDS_ON}

# Outside platform/ only these headers in angle brackets: the C++ standard
# library's (no ".h") and the C library's few that it uses. Every
# other <x.h> is the operating system's: only platform/ includes them, and an
# entry file of programs/ for its entry's declaration. Threads and locks are
# the platform layer's too (the Windows builds' run-time has no std::thread
# or std::mutex).
PORTABLE_HEADERS = {"limits.h", "stddef.h", "stdint.h"}
THREAD_HEADERS = {"thread", "mutex", "condition_variable", "shared_mutex", "future", "semaphore"}
OS_HEADER_FOLDERS = {"platform", "programs"}


def is_system_header(target):
    if target in THREAD_HEADERS:
        return True
    return target.endswith(".h") and target not in PORTABLE_HEADERS


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check(root):
    problems = []
    src = os.path.join(root, "src")
    for folder in sorted(os.listdir(src)):
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        if folder not in ALLOWED:
            problems.append("src/%s: a folder that has no place in the table of %s" % (folder, __file__))
            continue
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        included = target.split("/", 1)[0]
                        if "/" in target and included in ALLOWED:
                            # A header of the launcher's own, in quotes or not.
                            if included != folder and included not in ALLOWED[folder]:
                                problems.append("%s:%d includes %s: %s/ may include only %s" % (
                                    rel, number, target, folder,
                                    ", ".join(sorted(ALLOWED[folder] | {folder}))))
                        elif kind == "<" and is_system_header(target) and folder not in OS_HEADER_FOLDERS:
                            problems.append("%s:%d includes <%s>: operating-system headers belong in platform/" % (
                                rel, number, target))
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    problems = check(root)
    for p in problems:
        print(p)
    print("%d include(s) against the floors" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Checks that the launcher's source folders stand only on the floors below
them, as docs/architecture.md draws them, and that operating-system headers
are included only in platform/ (and in the programs' entry files, for their
entry's declaration).

Run: python3 tests/layout/check_layers.py [SOURCE_ROOT]; exit code 0 when every
include goes in an allowed direction, 1 with one line per offending include.
"""
import os
import re
import sys

# Which folders each folder may include. A folder always includes itself.
ALLOWED = {
    "platform": set(),
    "base": {"platform"},
    "jvm": {"base", "platform"},
    "config": {"jvm", "base", "platform"},
    "launch": {"config", "jvm", "base", "platform"},
    "startup": {"launch", "config", "jvm", "base", "platform"},
    "programs": {"startup", "launch", "config", "jvm", "base", "platform"},
}

# Headers of the operating system: only platform/ includes them; an entry
# file of programs/ may, for its entry's declaration.
SYSTEM_HEADERS = re.compile(r"^(windows|winsvc|winbase|winreg|shellapi|shlobj|processthreadsapi|synchapi|"
                            r"unistd|dlfcn|dirent|fcntl|pthread|signal|semaphore|glob|sys/.*|linux/.*)\.h$")
OS_HEADER_FOLDERS = {"platform", "programs"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check(root):
    problems = []
    src = os.path.join(root, "src")
    for folder in sorted(os.listdir(src)):
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        if folder not in ALLOWED:
            problems.append("src/%s: a folder that has no floor in the table of %s" % (folder, __file__))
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
                        if kind == '"':
                            included = target.split("/", 1)[0]
                            if "/" not in target:
                                continue  # a file beside this one
                            if included != folder and included not in ALLOWED[folder]:
                                problems.append("%s:%d includes %s: %s/ may include only %s" % (
                                    rel, number, target, folder,
                                    ", ".join(sorted(ALLOWED[folder] | {folder}))))
                        elif SYSTEM_HEADERS.match(target) and folder not in OS_HEADER_FOLDERS:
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

#!/usr/bin/env python3
"""Launching a Hello program through the Linux launcher against `java -cp`:
paired runs in alternating order, printing the median wall time of each and
the median of the per-pair ratios (goal: at most 1.00). Prints figures only.

    python3 bench/launch_vs_java.py [PAIRS] [--tovik build/linux/tovik]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

HELLO = """public class Hello {
    public static void main(String[] args) {
        System.out.println("Hello");
    }
}
"""


def java_home():
    javac = os.path.realpath(shutil.which("javac") or "/usr/lib/jvm/java-17-openjdk-amd64/bin/javac")
    return os.path.dirname(os.path.dirname(javac))


def timed(cmd, cwd):
    start = time.perf_counter()
    out = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if out.returncode != 0 or out.stdout.strip() != b"Hello":
        raise SystemExit("run failed: %s\n%s" % (cmd, out.stderr.decode(errors="replace")))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pairs", nargs="?", type=int, default=20)
    parser.add_argument("--tovik", default=os.path.join(ROOT, "build", "linux", "tovik"))
    options = parser.parse_args()

    home = java_home()
    work = tempfile.mkdtemp(prefix="tovik-bench-")
    try:
        classes = os.path.join(work, "classes")
        with open(os.path.join(work, "Hello.java"), "w") as f:
            f.write(HELLO)
        subprocess.run([os.path.join(home, "bin", "javac"), "-d", classes, os.path.join(work, "Hello.java")], check=True)
        app = os.path.join(work, "app")
        os.makedirs(app)
        shutil.copy(options.tovik, os.path.join(app, "hello"))
        with open(os.path.join(app, "hello.lap"), "w") as f:
            f.write("tovik.main.class=Hello\ntovik.java.home.path=%s\n-Djava.class.path=%s\n" % (home, classes))
        tovik_cmd = [os.path.join(app, "hello")]
        java_cmd = [os.path.join(home, "bin", "java"), "-cp", classes, "Hello"]

        for _ in range(3):  # warm the caches
            timed(tovik_cmd, work)
            timed(java_cmd, work)
        tovik_times, java_times, ratios = [], [], []
        for i in range(options.pairs):
            if i % 2:
                j = timed(java_cmd, work)
                t = timed(tovik_cmd, work)
            else:
                t = timed(tovik_cmd, work)
                j = timed(java_cmd, work)
            tovik_times.append(t)
            java_times.append(j)
            ratios.append(t / j)
        print("Hello through tovik: median %.1f ms" % (1000 * statistics.median(tovik_times)))
        print("Hello with java -cp: median %.1f ms" % (1000 * statistics.median(java_times)))
        print("median ratio tovik/java over %d pairs: %.2f (goal: at most 1.00)"
              % (options.pairs, statistics.median(ratios)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The startup cache (tovik.startup.cache) against `java -cp`, on every JDK
present (OpenJDK 17, and Temurin 25 when /usr/lib/jvm/temurin-25-jdk-amd64
exists), for three programs:

  hello  prints one line (about 600 classes, nearly all from the JDK's own
         archive);
  big    a generated program of 700 classes (plain, lambdas, records, enums)
         that also uses XML, XPath, regular expressions, streams, java.time,
         the HTTP client's builders, logging, digests and ciphers: 3,000 to
         3,500 classes loaded;
  javac  the JDK's compiler (com.sun.tools.javac.Main) compiling one small
         file: about 2,400 classes.

Later starts: in each round every configuration runs once, in a shuffled
order (`java -cp`, tovik with the cache made, tovik without the cache); the
figures are medians of wall time and of the child's CPU time, and the median
of the per-round ratios: java/tovik with the cache (the speed-up; goal for
javac and big: at least 1.8 on JDK 19 and later, 1.3 on JDK 17) and tovik with
the cache / tovik without it (goal for hello: at most 1.00). First starts: the cache folder is emptied before each timed run; the
extra time over `java -cp` of the same round, and for the AOT cache the time
its background process takes after the run. Prints figures only; none is a
test. The machine's load average is printed with them: other work on the
machine inflates wall times (CPU times are steadier).

    python3 bench/startup_cache.py [ROUNDS] [--first N] [--tovik build/linux/tovik] [--jdk 17|25]

With --mechanisms it compares instead, with `java` alone, the mechanisms a
JDK of 19 or later offers (no cache; a dynamic archive written by
-XX:ArchiveClassesAtExit and used with -XX:SharedArchiveFile;
-XX:+AutoCreateSharedArchive; on JDK 25 the AOT cache made with
-XX:AOTMode=record and create): which one is fastest.
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
JDKS = {17: "/usr/lib/jvm/java-17-openjdk-amd64", 25: "/usr/lib/jvm/temurin-25-jdk-amd64"}

HELLO = """public class Hello {
    public static void main(String[] args) {
        System.out.println("Hello");
    }
}
"""

BIG_MAIN = """import java.util.*;
import java.util.function.*;
import java.util.stream.*;

public class Big {
    public static void main(String[] args) throws Exception {
        long sum = 0;
        for (Supplier<Object> s : Registry.ALL) sum += s.get().hashCode() & 0xff;
        sum += Work.xml() + Work.text() + Work.time() + Work.net() + Work.crypto() + Work.streams();
        System.out.println("Big " + (sum > 0));
    }
}
"""

BIG_WORK = """import java.io.*;
import java.net.URI;
import java.net.http.*;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.time.*;
import java.time.format.*;
import java.util.*;
import java.util.concurrent.*;
import java.util.logging.*;
import java.util.regex.*;
import java.util.stream.*;
import javax.crypto.Cipher;
import javax.crypto.spec.*;
import javax.xml.parsers.*;
import javax.xml.transform.*;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import javax.xml.xpath.*;
import org.w3c.dom.*;

class Work {
    static int xml() throws Exception {
        String text = "<root><item id='1'>a</item><item id='2'>b</item></root>";
        Document doc = DocumentBuilderFactory.newInstance().newDocumentBuilder()
            .parse(new ByteArrayInputStream(text.getBytes(StandardCharsets.UTF_8)));
        NodeList items = (NodeList) XPathFactory.newInstance().newXPath().evaluate("//item", doc, XPathConstants.NODESET);
        Transformer t = TransformerFactory.newInstance().newTransformer();
        t.setOutputProperty(OutputKeys.INDENT, "yes");
        StringWriter out = new StringWriter();
        t.transform(new DOMSource(doc), new StreamResult(out));
        javax.xml.parsers.SAXParserFactory.newInstance().newSAXParser()
            .parse(new ByteArrayInputStream(text.getBytes(StandardCharsets.UTF_8)), new org.xml.sax.helpers.DefaultHandler());
        return items.getLength() + out.toString().length();
    }
    static int text() {
        Matcher m = Pattern.compile("(\\\\w+)@(\\\\w+)\\\\.com").matcher("a@b.com c@d.com");
        int n = 0;
        while (m.find()) n += m.group(1).length();
        return n + String.format(Locale.ROOT, "%08.3f|%s|%x", 3.14159, "x", 255).length()
            + HexFormat.of().formatHex(new byte[] {1, 2, 3}).length();
    }
    static int time() {
        ZonedDateTime now = ZonedDateTime.of(2024, 5, 6, 7, 8, 9, 0, ZoneId.of("Europe/Paris"));
        String s = DateTimeFormatter.ofLocalizedDateTime(FormatStyle.FULL).withLocale(Locale.FRENCH).format(now);
        return s.length() + Duration.between(now.toInstant(), now.plusDays(3).toInstant()).toHoursPart();
    }
    static int net() {
        HttpClient client = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(1)).build();
        HttpRequest request = HttpRequest.newBuilder(URI.create("http://localhost:1/x")).header("A", "b").GET().build();
        return request.uri().getPort() + (client.version() == HttpClient.Version.HTTP_2 ? 1 : 0);
    }
    static int crypto() throws Exception {
        byte[] digest = MessageDigest.getInstance("SHA-256").digest("x".getBytes(StandardCharsets.UTF_8));
        Cipher c = Cipher.getInstance("AES/GCM/NoPadding");
        c.init(Cipher.ENCRYPT_MODE, new SecretKeySpec(new byte[16], "AES"), new GCMParameterSpec(128, new byte[12]));
        Logger log = Logger.getLogger("big");
        log.setLevel(Level.FINE);
        log.fine("quiet");
        return digest.length + c.doFinal(new byte[8]).length;
    }
    static int streams() throws Exception {
        Map<Integer, List<Integer>> groups = IntStream.range(0, 1000).boxed().parallel()
            .collect(Collectors.groupingBy(i -> i % 7));
        CompletableFuture<Integer> f = CompletableFuture.supplyAsync(() -> groups.size()).thenApply(x -> x * 2);
        return f.get() + groups.values().stream().mapToInt(List::size).sum();
    }
}
"""


def big_sources(folder, classes=700):
    os.makedirs(folder, exist_ok=True)
    registry = []
    for i in range(classes):
        kind = i % 4
        if kind == 0:
            body = "public class C%d { int v = %d; public int hashCode() { return v * 31; } }" % (i, i)
            registry.append("() -> new C%d()" % i)
        elif kind == 1:
            body = ("public class C%d implements java.util.function.Supplier<Object> { public Object get() {"
                    " java.util.function.IntUnaryOperator f = x -> x + %d; return f.applyAsInt(1); } }" % (i, i))
            registry.append("() -> new C%d().get()" % i)
        elif kind == 2:
            body = "public record C%d(int a, String b) {}" % i
            registry.append("() -> new C%d(%d, \"r\")" % (i, i))
        else:
            body = "public enum C%d { A, B, C; int w() { return ordinal() + %d; } }" % (i, i)
            registry.append("() -> C%d.B.w()" % i)
        with open(os.path.join(folder, "C%d.java" % i), "w") as f:
            f.write(body + "\n")
    with open(os.path.join(folder, "Registry.java"), "w") as f:
        f.write("import java.util.function.Supplier;\nclass Registry {\n    static final java.util.List<Supplier<Object>> ALL"
                " = java.util.List.of(\n        " + ",\n        ".join(registry) + ");\n}\n")
    with open(os.path.join(folder, "Big.java"), "w") as f:
        f.write(BIG_MAIN)
    with open(os.path.join(folder, "Work.java"), "w") as f:
        f.write(BIG_WORK)


def build_jar(jdk, sources, jar, work):
    classes = os.path.join(work, os.path.basename(jar) + "-classes")
    files = [os.path.join(sources, f) for f in sorted(os.listdir(sources)) if f.endswith(".java")]
    subprocess.run([os.path.join(jdk, "bin", "javac"), "--release", "17", "-d", classes] + files, check=True)
    subprocess.run([os.path.join(jdk, "bin", "jar"), "cf", jar, "-C", classes, "."], check=True)


class Timer:
    def __init__(self):
        self.wall = []
        self.cpu = []


def timed(cmd, cwd, env, expect):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if out.returncode != 0 or not out.stdout.decode().startswith(expect) or out.stderr:
        raise SystemExit("run failed or printed more: %s\n%s\n%s" % (cmd, out.stdout.decode(), out.stderr.decode()))
    return wall, cpu


def cache_files(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def wait_settled(folder, timeout=300):
    """Seconds until no cache is being made (the AOT cache's background process)."""
    start = time.perf_counter()
    while time.perf_counter() - start < timeout:
        if not any(n.endswith((".tmp", ".aotconf")) for n in cache_files(folder)):
            return time.perf_counter() - start
        time.sleep(0.02)
    raise SystemExit("the cache was not made within %d s" % timeout)


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", nargs="?", type=int, default=15)
    parser.add_argument("--first", type=int, default=5, help="timed first starts per program")
    parser.add_argument("--tovik", default=os.path.join(ROOT, "build", "linux", "tovik"))
    parser.add_argument("--jdk", type=int, action="append", help="only this JDK (17 or 25)")
    parser.add_argument("--program", action="append", help="only this program (hello, big, javac)")
    parser.add_argument("--mechanisms", action="store_true", help="compare the JVM's mechanisms with java alone")
    options = parser.parse_args()

    jdks = {v: h for v, h in JDKS.items() if os.path.exists(os.path.join(h, "bin", "java"))
            and (not options.jdk or v in options.jdk)}
    work = tempfile.mkdtemp(prefix="tovik-bench-cache-")
    try:
        with open(os.path.join(work, "Hello.java"), "w") as f:
            f.write(HELLO)
        os.makedirs(os.path.join(work, "hello-src"))
        shutil.copy(os.path.join(work, "Hello.java"), os.path.join(work, "hello-src"))
        big_sources(os.path.join(work, "big-src"))
        jars = {"hello": os.path.join(work, "hello.jar"), "big": os.path.join(work, "big.jar")}
        build_jar(JDKS[17], os.path.join(work, "hello-src"), jars["hello"], work)
        build_jar(JDKS[17], os.path.join(work, "big-src"), jars["big"], work)
        javac_out = os.path.join(work, "javac-out")
        programs = {
            "hello": ("Hello", jars["hello"], [], "Hello"),
            "big": ("Big", jars["big"], [], "Big true"),
            # The compiler needs no class path; the hello jar stands for the
            # application's own jars.
            "javac": ("com.sun.tools.javac.Main", jars["hello"], ["-d", javac_out, os.path.join(work, "Hello.java")], ""),
        }
        if options.program:
            programs = {k: v for k, v in programs.items() if k in options.program}

        print("load average before: %.2f %.2f %.2f" % os.getloadavg())
        if options.mechanisms:
            for version, home in jdks.items():
                if version < 19:
                    continue
                print("\n## JDK %d (%s): the mechanisms, with java alone\n" % (version, home))
                print("| program | mechanism | wall ms | CPU ms | speed-up over no cache |")
                print("|---|---|---|---|---|")
                for name, (main_class, jar, args, expect) in programs.items():
                    compare_mechanisms(options, work, version, home, name, main_class, jar, args, expect)
            print("\nload average after: %.2f %.2f %.2f" % os.getloadavg())
            return
        for version, home in jdks.items():
            print("\n## JDK %d (%s)\n" % (version, home))
            rows = []
            for name, (main_class, jar, args, expect) in programs.items():
                rows.append(measure(options, work, version, home, name, main_class, jar, args, expect))
            print("| program | java -cp (ms, CPU ms) | tovik, cache used (ms, CPU ms) | speed-up java/tovik "
                  "| tovik, cache off (ms) | with/without cache | first start: extra over java (ms) "
                  "| background build (ms) | file |")
            print("|---|---|---|---|---|---|---|---|---|")
            for r in rows:
                print("| %s | %.0f, %.0f | %.0f, %.0f | %.2f | %.0f | %.2f | %+.0f | %s | %s |" % r)
        print("\nload average after: %.2f %.2f %.2f" % os.getloadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare_mechanisms(options, work, version, home, name, main_class, jar, args, expect):
    java = os.path.join(home, "bin", "java")
    folder = os.path.join(work, "mechanisms-%d-%s" % (version, name))
    os.makedirs(folder)
    env = dict(os.environ)
    base = ["-cp", jar, main_class] + args
    dynamic = os.path.join(folder, "dynamic.jsa")
    auto = os.path.join(folder, "auto.jsa")
    aot = os.path.join(folder, "app.aot")
    quiet = "-Xlog:cds*=off,aot*=off" if version >= 25 else "-Xlog:cds*=off"
    subprocess.run([java, quiet, "-XX:ArchiveClassesAtExit=" + dynamic] + base, cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([java, quiet, "-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=" + auto] + base, cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
    commands = {
        "no cache": [java] + base,
        "dynamic archive (SharedArchiveFile)": [java, quiet, "-XX:SharedArchiveFile=" + dynamic] + base,
        "AutoCreateSharedArchive": [java, quiet, "-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=" + auto] + base,
    }
    if version >= 25:
        configuration = os.path.join(folder, "app.aotconf")
        subprocess.run([java, quiet, "-XX:AOTMode=record", "-XX:AOTConfiguration=" + configuration] + base, cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([java, quiet, "-XX:AOTMode=create", "-XX:AOTConfiguration=" + configuration,
                        "-XX:AOTCache=" + aot, "-cp", jar], cwd=work, check=True, stdout=subprocess.DEVNULL)
        commands["AOT cache (AOTCache)"] = [java, quiet, "-XX:AOTCache=" + aot] + base
    for cmd in commands.values():
        timed(cmd, work, env, expect)
    times = {k: Timer() for k in commands}
    ratios = {k: [] for k in commands}
    for _ in range(options.rounds):
        order = list(commands)
        random.shuffle(order)
        got = {kind: timed(commands[kind], work, env, expect) for kind in order}
        for kind in commands:
            times[kind].wall.append(got[kind][0])
            times[kind].cpu.append(got[kind][1])
            ratios[kind].append(got["no cache"][0] / got[kind][0])
    for kind in commands:
        print("| %s | %s | %.0f | %.0f | %.2f |" % (name, kind, 1000 * median(times[kind].wall),
                                                   1000 * median(times[kind].cpu), median(ratios[kind])))


def measure(options, work, version, home, name, main_class, jar, args, expect):
    app = os.path.join(work, "app-%d-%s" % (version, name))
    os.makedirs(app)
    cache = os.path.join(work, "cache-%d-%s" % (version, name))
    for kind, on in (("cached", "true"), ("plain", "false")):
        shutil.copy(options.tovik, os.path.join(app, kind))
        with open(os.path.join(app, kind + ".lap"), "w") as f:
            f.write("tovik.main.class=%s\ntovik.java.home.path=%s\n-Djava.class.path=%s\n"
                    "tovik.startup.cache=%s\ntovik.startup.cache.dir=%s\n" % (main_class, home, jar, on, cache))
    env = dict(os.environ)
    commands = {
        "java": [os.path.join(home, "bin", "java"), "-cp", jar, main_class] + args,
        "cached": [os.path.join(app, "cached")] + args,
        "plain": [os.path.join(app, "plain")] + args,
    }

    # First starts: an empty cache folder each time, java -cp beside it.
    extra, build = [], []
    for _ in range(options.first):
        shutil.rmtree(cache, ignore_errors=True)
        java_wall, _ = timed(commands["java"], work, env, expect)
        first_wall, _ = timed(commands["cached"], work, env, expect)
        build.append(wait_settled(cache))
        extra.append(first_wall - java_wall)
    files = [f for f in cache_files(cache) if f.endswith((".jsa", ".aot"))]
    size = os.path.getsize(os.path.join(cache, files[0])) if files else 0

    # Later starts, interleaved in shuffled order.
    for _ in range(2):
        for cmd in commands.values():
            timed(cmd, work, env, expect)
    times = {k: Timer() for k in commands}
    ratios, cache_ratios = [], []
    for _ in range(options.rounds):
        order = list(commands)
        random.shuffle(order)
        got = {}
        for kind in order:
            got[kind] = timed(commands[kind], work, env, expect)
            times[kind].wall.append(got[kind][0])
            times[kind].cpu.append(got[kind][1])
        ratios.append(got["java"][0] / got["cached"][0])
        cache_ratios.append(got["cached"][0] / got["plain"][0])
    if cache_files(cache) != files:
        raise SystemExit("the cache changed during the later starts: %s" % cache_files(cache))
    background = "%.0f" % (1000 * median(build)) if version >= 25 else "-"
    return (name, 1000 * median(times["java"].wall), 1000 * median(times["java"].cpu),
            1000 * median(times["cached"].wall), 1000 * median(times["cached"].cpu), median(ratios),
            1000 * median(times["plain"].wall), median(cache_ratios), 1000 * median(extra), background,
            "%s, %.1f MB" % (files[0].rsplit(".", 1)[1] if files else "none", size / 1e6))


if __name__ == "__main__":
    main()

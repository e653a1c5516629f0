"""What the tests of the one-file program share: a real jar compiled here
with OpenJDK 17 (a Main-Class, a Class-Path entry dep.jar beside the program,
a resource read by the program), the record of the jar a packed program
carries (RT_RCDATA TOVIK_JAR) read with python3-pefile, and signing with
osslsigncode and a throwaway openssl certificate."""
import os
import shutil
import struct
import subprocess

from harness import JDK17
from packing import RT_RCDATA, pe, resources

JAVAC = os.path.join(JDK17, "bin", "javac")
JAR = os.path.join(JDK17, "bin", "jar")
JAVA = os.path.join(JDK17, "bin", "java")

MAIN = """package tool;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;

public class Main {
    public static void main(String[] args) throws Exception {
        try (InputStream in = Main.class.getResourceAsStream("/tool/greeting.txt")) {
            System.out.println("resource=" + new String(in.readAllBytes(), StandardCharsets.UTF_8).trim());
        }
        System.out.println("dep=" + dep.Dep.greeting());
        System.out.println("args=" + String.join(",", args));
    }
}
"""
DEP = """package dep;

public class Dep {
    public static String greeting() {
        return "from dep.jar";
    }
}
"""
EXPECTED = ["resource=hello from the built-in jar", "dep=from dep.jar"]


def have_jdk():
    return os.path.exists(JAVAC) and os.path.exists(JAR)


def build_jars(folder, manifest_lines=("Main-Class: tool.Main", "Class-Path: dep.jar")):
    """Compiles the tool and its dependency in `folder`: (app.jar, dep.jar)."""
    src = os.path.join(folder, "src")
    for path, text in (("tool/Main.java", MAIN), ("dep/Dep.java", DEP)):
        os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
        with open(os.path.join(src, path), "w") as f:
            f.write(text)
    dep_classes, app_classes = os.path.join(folder, "dep-classes"), os.path.join(folder, "app-classes")
    subprocess.run([JAVAC, "-d", dep_classes, os.path.join(src, "dep/Dep.java")], check=True)
    subprocess.run([JAVAC, "-d", app_classes, "-cp", dep_classes, os.path.join(src, "tool/Main.java")], check=True)
    with open(os.path.join(app_classes, "tool", "greeting.txt"), "w") as f:
        f.write("hello from the built-in jar\n")
    manifest = os.path.join(folder, "manifest.txt")
    with open(manifest, "w") as f:
        f.write("".join(line + "\n" for line in manifest_lines))
    app, dep = os.path.join(folder, "app.jar"), os.path.join(folder, "dep.jar")
    subprocess.run([JAR, "cfm", app, manifest, "-C", app_classes, "."], check=True)
    subprocess.run([JAR, "cf", dep, "-C", dep_classes, "."], check=True)
    return app, dep


def jar_record(path):
    """(offset, length) of the jar the program carries, from its TOVIK_JAR
    resource as pefile reads it; None when it carries none."""
    found = [data for (rtype, name, _), data in resources(pe(path)).items()
             if rtype == RT_RCDATA and name == "TOVIK_JAR"]
    if not found:
        return None
    assert len(found) == 1, found
    record = found[0]
    assert len(record) == 32 and record[:8] == b"TOVIKJAR", record
    fmt, reserved, offset, length = struct.unpack("<IIQQ", record[8:])
    assert (fmt, reserved) == (1, 0), record
    return offset, length


class Signer:
    """osslsigncode with a throwaway certificate made in `folder`."""

    def __init__(self, folder):
        for tool in ("openssl", "osslsigncode"):
            if not shutil.which(tool):
                raise AssertionError("%s is missing: scripts/install-deps installs it" % tool)
        self.key, self.cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out",
                        self.cert, "-days", "2", "-subj", "/CN=Tovik test signer", "-addext",
                        "extendedKeyUsage=codeSigning"], check=True, capture_output=True, timeout=120)

    def sign(self, path):
        """Signs the program in place."""
        signed = path + ".signed"
        subprocess.run(["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-n", "MyTool", "-in", path,
                        "-out", signed], check=True, capture_output=True, timeout=120)
        os.replace(signed, path)

    def verifies(self, path):
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", path], capture_output=True,
                             timeout=120)
        return run.returncode == 0 and b"Signature verification: ok" in run.stdout

"""The JVM choice as a user meets it: installations recorded in the registry
(added with reg.exe to the private Wine prefix) or found under the usual
folders, and the failure texts when none fits."""
import os
import struct
import unittest

from fakejvm import make_java_home, named, record_env
from harness import LauncherTestCase, SEP, SOURCE_DIR, WINDOWS, skip_unless, to_windows_path, wine_reg

ROOTS = [
    r"HKLM\SOFTWARE\JavaSoft\Java Development Kit",
    r"HKLM\SOFTWARE\JavaSoft\Java Runtime Environment",
    r"HKLM\SOFTWARE\Wow6432Node\JavaSoft\Java Runtime Environment",
    r"HKLM\SOFTWARE\JavaSoft\JDK",
    r"HKLM\SOFTWARE\Eclipse Adoptium\JDK",
    r"HKLM\SOFTWARE\Azul Systems\Zulu",
]


def pe_image(machine):
    """The start of a Windows library of the given machine type."""
    image = bytearray(0x80)
    image[0:2] = b"MZ"
    image[0x3C:0x40] = struct.pack("<I", 0x40)
    image[0x40:0x44] = b"PE\0\0"
    image[0x44:0x46] = struct.pack("<H", machine)
    return bytes(image)


@skip_unless("win64")
class RegistryChoiceTest(LauncherTestCase):
    def setUp(self):
        self.clear_registry()
        self.addCleanup(self.clear_registry)

    @staticmethod
    def clear_registry():
        for root in ROOTS:
            wine_reg("delete", root, "/f")

    def home(self, app, name, types, image=b""):
        for jvm_type in types:
            app.write("java/%s/bin/%s/jvm.dll" % (name, jvm_type), image)
        return to_windows_path(app.path("java/" + name))

    def register(self, key, value_name, home):
        self.assertEqual(wine_reg("add", key, "/v", value_name, "/t", "REG_SZ", "/d", home, "/f"), 0)

    def run_app(self, app, lap=""):
        app.write_lap("tovik.main.class=demo.Main\n" + lap)
        return app.run(env={"JAVA_HOME": ""})

    def test_no_installation(self):
        app = self.app()
        self.assertNoAcceptableJvm(self.run_app(app))

    def test_require_jre_with_only_kits(self):
        app = self.app()
        kit = self.home(app, "jdk8", [])
        app.write("java/jdk8/jre/bin/server/jvm.dll", b"")
        self.register(ROOTS[0] + r"\1.8.0_301", "JavaHome", kit)
        self.assertNoAcceptableJvm(self.run_app(app, "tovik.java.bundle=jre\n"))

    def test_bounds_rule_out_every_installation(self):
        app = self.app()
        self.register(ROOTS[1] + r"\1.6.0_31", "JavaHome", self.home(app, "jre6", ["client"]))
        self.assertNoAcceptableJvm(self.run_app(app, "tovik.max.java.version=1.6\n"))

    def test_bundle_setting_outside_its_values(self):
        app = self.app()
        self.register(ROOTS[1] + r"\1.8.0_301", "JavaHome", self.home(app, "jre8", ["client"]))
        self.assertFailure(self.run_app(app, "tovik.java.bundle=fastest\n"),
                           "Desired Java bundle settings are not correct.")

    def test_configured_home_without_server_jvm(self):
        app = self.app()
        home = self.home(app, "jre8", ["client"])
        result = self.run_app(app, "tovik.java.home.path=java\\jre8\ntovik.bin.jvm.dir=server\n")
        self.assertFailure(result, "The server JVM could not be found for Java home: " + home)

    def test_a_jvm_of_another_machine_type_is_never_chosen(self):
        # The x64 launcher cannot load a 32-bit jvm.dll, nor an ARM64 one (an
        # ARM64 machine's registry lists both kinds): with only that
        # installed there is no acceptable JVM.
        for machine in (0x14C, 0xAA64):
            with self.subTest(machine=hex(machine)):
                app = self.app()
                self.register(ROOTS[5] + r"\zulu-21", "InstallationPath",
                              self.home(app, "zulu21", ["server"], pe_image(machine)))
                self.assertNoAcceptableJvm(self.run_app(app))

    def test_the_arm64_test_jvm_is_left_out_for_an_x64_one(self):
        # The x64 program run emulated on an ARM64 machine: the newer JVM is
        # the ARM64 build of the test JVM (a real ARM64 library), which it
        # leaves out; it launches the older x64 one.
        arm64_jvm = os.path.join(SOURCE_DIR, "build", "arm64", "fixtures", "bin", "testjvm.dll")
        if not os.path.isfile(arm64_jvm):
            self.skipTest("no ARM64 test JVM: build the arm64 preset first (%s)" % arm64_jvm)
        app = self.app()
        x64_home = make_java_home(app, home="x64-jdk", splash=False, runtimes=())
        arm64_home = make_java_home(app, home="arm64-jdk", splash=False, runtimes=())
        with open(arm64_jvm, "rb") as source:
            app.write("arm64-jdk/bin/server/jvm.dll", source.read())
        self.register(ROOTS[5] + r"\zulu-21", "InstallationPath", to_windows_path(arm64_home))
        self.register(ROOTS[3] + r"\17.0.1", "JavaHome", to_windows_path(x64_home))
        app.write_lap("tovik.main.class=demo.Main\ntovik.debug.file=debug.log\n")
        env = record_env(app)
        env["JAVA_HOME"] = ""
        result = app.run(env=env)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(len(named(app, "call")), 1, result)
        with open(app.path("debug.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertIn("The chosen JVM: m_jvmPath=" + to_windows_path(x64_home) + "\\bin\\server\\jvm.dll", log)
        self.assertIn("Left out " + to_windows_path(arm64_home) + "\\bin\\server\\jvm.dll: built for arm64, "
                      "this launcher loads amd64", log)

    def test_a_kit_without_jre_folder_in_the_classic_key_is_chosen(self):
        # A Java 11 kit recorded under "Java Development Kit": its JVM is in
        # bin\server. Chosen, loading the stub is what fails.
        app = self.app()
        kit = self.home(app, "jdk11", ["server"], pe_image(0x8664))
        self.register(ROOTS[0] + r"\11.0.2", "JavaHome", kit)
        result = self.run_app(app, "tovik.java.bundle=require_sdk\n")
        self.assertEqual(result.code, 1, result)
        self.assertIn("Cannot load the JVM library " + kit + "\\bin\\server\\jvm.dll", result.text, result)

    def test_vendor_key_with_a_loadable_jvm_is_chosen(self):
        # A 64-bit Temurin 17 (a stub library): it is chosen, and loading it
        # is what fails.
        app = self.app()
        temurin = self.home(app, "temurin17", ["server"], pe_image(0x8664))
        self.register(ROOTS[4] + r"\17.0.12.7\hotspot\MSI", "Path", temurin)
        result = self.run_app(app)
        self.assertEqual(result.code, 1, result)
        self.assertIsNotNone(result.text, result)
        self.assertNotIn("No acceptable JVMs were found.", result.text, result)
        # Out of the bounds, it is not.
        self.assertNoAcceptableJvm(self.run_app(app, "tovik.min.java.version=18\n"))


@skip_unless("linux")
class InstalledHomesTest(LauncherTestCase):
    def test_bounds_rule_out_every_installed_home(self):
        app = self.app()
        app.write_lap("tovik.main.class=demo.Main\ntovik.min.java.version=999\n")
        self.assertNoAcceptableJvm(app.run(env={"JAVA_HOME": ""}))

    def test_java_home_is_tried_last(self):
        app = self.app()
        app.write("jdk/release", 'JAVA_VERSION="999.1"\n')
        app.write("jdk/lib/server/libjvm.so", b"")
        app.write_lap("tovik.main.class=demo.Main\ntovik.min.java.version=999\n")
        # Only the JAVA_HOME home passes the bound: it is chosen, and loading
        # the empty library is what fails.
        result = app.run(env={"JAVA_HOME": app.path("jdk")})
        self.assertEqual(result.code, 1, result)
        self.assertIsNotNone(result.text, result)
        self.assertNotIn("No acceptable JVMs were found.", result.text, result)
        app.write_lap("tovik.main.class=demo.Main\ntovik.min.java.version=999.2\n")
        self.assertNoAcceptableJvm(app.run(env={"JAVA_HOME": app.path("jdk")}))


if __name__ == "__main__":
    unittest.main()

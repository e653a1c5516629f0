"""The Windows programs as the Windows loader and Explorer read them: machine,
subsystem, imported DLLs, the application icon, the manifest, the version
resource and the event log's message table.

The build under test is read (TOVIK_PROGRAM when TOVIK_PLATFORM is win64,
win32 or arm64); from any build, the programs of the other Windows builds in
the same source tree (build/win64, build/win32, build/arm64) are read as well
when they exist.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from harness import CONSOLE_PROGRAM, PLATFORM, PROGRAM, SOURCE_DIR
from pe import RT_GROUP_ICON, RT_MANIFEST, PeFile, icon_group, message_table, version_info

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll"}
# The ARM64 programs' C run-time: the Universal C run-time's API sets, which
# every Windows 10 and 11 has.
UCRT_SETS = re.compile(r"api-ms-win-crt-[a-z]+-l1-1-0\.dll$")
# The manifest's name for each machine.
MANIFEST_ARCHITECTURE = {"amd64": "amd64", "i386": "x86", "arm64": "arm64"}
BUILD_MACHINE = {"win64": "amd64", "win32": "i386", "arm64": "arm64"}
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
NS = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}


def programs():
    """{path: expected machine} of the Windows programs to read: the windowed
    and the console program of each build."""
    found = {}
    if PLATFORM in BUILD_MACHINE:
        for program in (PROGRAM, CONSOLE_PROGRAM):
            if program:
                found[program] = BUILD_MACHINE[PLATFORM]
    for build, suffix in (("win64", "64"), ("win32", "32"), ("arm64", "Arm64")):
        for name in ("TovikWindows" + suffix + ".exe", "TovikConsole" + suffix + ".exe"):
            path = os.path.join(SOURCE_DIR, "build", build, name)
            if os.path.isfile(path) and not any(os.path.samefile(path, p) for p in found):
                found[path] = BUILD_MACHINE[build]
    return found


def subsystem_of(name):
    """The console programs run in a console; the others are windowed."""
    return "console" if name.startswith("TovikConsole") else "gui"


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Tovik VERSION (\d+)\.(\d+)\.(\d+)", f.read()).groups()


class WindowsProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = programs()
        if PLATFORM in BUILD_MACHINE and not cls.programs:
            raise AssertionError("the program of this build is missing: %r" % PROGRAM)

    def each(self):
        if not self.programs:
            self.skipTest("no Windows program has been built in this tree")
        for path, machine in sorted(self.programs.items()):
            with open(path, "rb") as f:
                yield os.path.basename(path), machine, PeFile(f.read())

    def test_machine_and_subsystem(self):
        for name, machine, pe in self.each():
            with self.subTest(name):
                self.assertEqual(pe.machine, machine)
                self.assertEqual(pe.is_pe32_plus, machine in ("amd64", "arm64"))
                self.assertEqual(pe.subsystem, subsystem_of(name))

    def test_imports_only_system_dlls(self):
        for name, machine, pe in self.each():
            with self.subTest(name):
                dlls = {dll.lower() for dll in pe.imports()}
                self.assertIn("kernel32.dll", dlls)
                allowed = SYSTEM_DLLS
                if machine == "arm64":
                    # One C run-time: the Universal one's sets, not msvcrt.dll.
                    self.assertTrue(any(UCRT_SETS.match(dll) for dll in dlls), sorted(dlls))
                    dlls = {dll for dll in dlls if not UCRT_SETS.match(dll)}
                    allowed = SYSTEM_DLLS - {"msvcrt.dll"}
                self.assertEqual(dlls - allowed, set(), "DLLs that a clean Windows does not have")

    def test_icon_group_101_has_six_images(self):
        for name, _, pe in self.each():
            with self.subTest(name):
                images = icon_group(pe, 101)
                self.assertIsNotNone(images, "no icon group 101")
                self.assertEqual(sorted((i["width"], i["height"], i["bits"]) for i in images),
                                 sorted((s, s, b) for s in (16, 32, 48) for b in (8, 32)))
                for image in images:
                    dib = image["dib"]
                    self.assertIsNotNone(dib)
                    self.assertEqual((dib["width"], dib["height"], dib["bits"]),
                                     (image["width"], image["height"], image["bits"]))
                    self.assertEqual(len(image["image"]), image["size"])
                # Explorer shows the first group: 101 must be the only one.
                groups = {n for (t, n, _) in pe.resources() if t == RT_GROUP_ICON}
                self.assertEqual(groups, {101})

    def test_manifest_runs_as_invoker_is_dpi_aware_like_java_and_long_path_aware(self):
        for name, machine, pe in self.each():
            with self.subTest(name):
                manifests = [key for key in pe.resources() if key[0] == RT_MANIFEST]
                self.assertEqual([key[1] for key in manifests], [1], "one process manifest, resource 1")
                root = ElementTree.fromstring(pe.resources()[manifests[0]])
                level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", NS)
                self.assertIsNotNone(level)
                self.assertEqual(level.get("level"), "asInvoker")
                self.assertEqual(level.get("uiAccess"), "false")
                settings = root.find("v3:application/v3:windowsSettings", NS)
                self.assertIsNotNone(settings)
                self.assertEqual(settings.find("ws2005:dpiAware", NS).text.strip(), "true/PM")
                self.assertEqual([v.strip() for v in settings.find("ws2016:dpiAwareness", NS).text.split(",")],
                                 ["PerMonitorV2", "PerMonitor", "system"])
                self.assertEqual(settings.find("ws2016:longPathAware", NS).text.strip(), "true")
                supported = {e.get("Id") for e in root.findall("compat:compatibility/compat:application/compat:supportedOS", NS)}
                self.assertEqual(supported, set(SUPPORTED_OS))
                identity = root.find("v1:assemblyIdentity", NS)
                self.assertEqual(identity.get("processorArchitecture"), MANIFEST_ARCHITECTURE[machine])

    def test_version_resource_names_the_product(self):
        major, minor, patch = (int(v) for v in project_version())
        for name, _, pe in self.each():
            with self.subTest(name):
                info = version_info(pe)
                self.assertIsNotNone(info, "no version resource")
                fixed, strings = info
                self.assertEqual(fixed["product_version"], (major, minor, patch, 0))
                self.assertEqual(fixed["file_version"], (major, minor, patch, 0))
                self.assertEqual(fixed["file_type"], 1)  # an application
                self.assertEqual(strings.get("ProductName"), "Tovik")
                self.assertEqual(strings.get("ProductVersion"), "%d.%d.%d" % (major, minor, patch))
                self.assertEqual(strings.get("OriginalFilename"), name)


    def test_message_1_of_the_event_log_is_the_events_own_text(self):
        for name, _, pe in self.each():
            with self.subTest(name):
                # "%0" ends the text without a line break of its own.
                self.assertEqual(message_table(pe), {1: "%1%0\n"})


class IconSourceTest(unittest.TestCase):
    def test_the_committed_icon_is_what_the_script_draws(self):
        script = os.path.join(SOURCE_DIR, "resources", "make_icon.py")
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "drawn.ico")
            subprocess.run([sys.executable, script, out], check=True)
            with open(out, "rb") as f:
                drawn = f.read()
        with open(os.path.join(SOURCE_DIR, "resources", "tovik.ico"), "rb") as f:
            self.assertEqual(drawn, f.read(), "run resources/make_icon.py resources/tovik.ico and commit the result")


if __name__ == "__main__":
    unittest.main()

"""The 32-bit and ARM64 programs packed by tovik-pack: read back with
python3-pefile and wrestool, and one smoke run of a packed program under
emulation (about a minute) through the test JVM of the same machine, reading
its embedded configuration. Everything else is tested with the x64 programs
(tests/e2e/test_pack_*.py), which the same tool packs the same way.

The packing is done by the Linux tovik-pack; the 32-bit build may take
TovikPack.exe of the win64 build instead (the ARM64 runs have no x64 Wine)."""
import os
import unittest

from fakejvm import make_java_home, named, record_env
from harness import CONSOLE_PROGRAM, PLATFORM, PROGRAM, LauncherTestCase, skip_unless
from packing import (LINUX_PACK, WINDOWS_PACK, Folder, bitmap_image, ico_file, ico_images, pack, pe, png_image,
                     version_strings, wrestool_icon_group, write)

# The optional header's magic and the machine of each emulated build's programs.
FORMATS = {"win32": (0x10B, 0x14C), "arm64": (0x20B, 0xAA64)}

TOOL = LINUX_PACK if os.path.isfile(LINUX_PACK) or PLATFORM != "win32" else WINDOWS_PACK


@skip_unless(*FORMATS)
@unittest.skipUnless(os.path.isfile(TOOL), "needs tovik-pack of the linux build (or, for win32, TovikPack.exe of win64)")
class SmokePackTest(LauncherTestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.images = [(16, 16, 32, bitmap_image(16, 32, 3)), (256, 256, 32, png_image(256, 256, b"q" * 3000))]
        self.ico = write(self.folder("app.ico"), ico_file(self.images))
        self.lap = write(self.folder("app.lap"), b"tovik.main.class=com.example.Embedded\ntovik.java.home.path=jre\n"
                                                 b"tovik.main.argument=embedded\n")

    def test_packed_programs_read_back(self):
        for program in (PROGRAM, CONSOLE_PROGRAM):
            with self.subTest(os.path.basename(program)):
                out = self.folder("Report.exe")
                run = pack(["--icon", self.ico, "--version", "1.2.3", "--utf8", program, out], tool=TOOL)
                self.assertEqual((run.code, run.stderr), (0, ""), run)
                after = pe(out)
                self.assertEqual((after.OPTIONAL_HEADER.Magic, after.FILE_HEADER.Machine), FORMATS[PLATFORM])
                self.assertTrue(after.verify_checksum())
                self.assertIsNone(after.get_overlay_data_start_offset())
                self.assertEqual(ico_images(wrestool_icon_group(out)), self.images)
                self.assertEqual(version_strings(after)["FileVersion"], "1.2.3.0")

    def test_a_packed_program_launches_with_its_embedded_configuration(self):
        app = self.app(exe_name="Report.exe")
        make_java_home(app)
        run = pack(["--lap", self.lap, "--icon", self.ico, app.exe, app.exe], tool=TOOL)
        self.assertEqual((run.code, run.stderr), (0, ""), run)
        self.assertFalse(os.path.exists(app.lap))
        result = app.run(["arg"], env=record_env(app), timeout=600)
        self.assertEqual((result.code, result.boxes), (0, []), result)
        self.assertEqual(named(app, "call"), [["call", "com/example/Embedded", "main", "([Ljava/lang/String;)V", "main",
                                               "2", "arg", "embedded"]])


if __name__ == "__main__":
    unittest.main()

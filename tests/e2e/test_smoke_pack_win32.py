"""The 32-bit programs packed by tovik-pack (the Linux tovik-pack, or
TovikPack.exe of the win64 build): read back with python3-pefile and
wrestool (PE32 images), and one smoke run under emulation (about a minute) of
a packed 32-bit program through the 32-bit test JVM, reading its embedded
configuration."""
import os
import unittest

from fakejvm import make_java_home, named, record_env
from harness import CONSOLE_PROGRAM, PROGRAM, LauncherTestCase, skip_unless, to_windows_path
from packing import (LINUX_PACK, WINDOWS_PACK, Folder, bitmap_image, ico_file, ico_images, pack, pe, png_image, read,
                     version_strings, wrestool_icon_group, write)

TOOL = LINUX_PACK if os.path.isfile(LINUX_PACK) else WINDOWS_PACK


@skip_unless("win32")
@unittest.skipUnless(os.path.isfile(TOOL), "needs tovik-pack of the linux build or TovikPack.exe of the win64 build")
class SmokePackWin32Test(LauncherTestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.images = [(16, 16, 32, bitmap_image(16, 32, 3)), (256, 256, 32, png_image(256, 256, b"q" * 3000))]
        self.ico = write(self.folder("app.ico"), ico_file(self.images))
        self.lap = write(self.folder("app.lap"), b"tovik.main.class=com.example.Embedded\ntovik.java.home.path=jre\n"
                                                 b"tovik.main.argument=embedded\n")

    def test_packed_32_bit_programs_read_back(self):
        for program in (PROGRAM, CONSOLE_PROGRAM):
            with self.subTest(os.path.basename(program)):
                out = self.folder("Report.exe")
                run = pack(["--icon", self.ico, "--version", "1.2.3", "--utf8", program, out], tool=TOOL)
                self.assertEqual((run.code, run.stderr), (0, ""), run)
                after = pe(out)
                self.assertEqual(after.OPTIONAL_HEADER.Magic, 0x10B)
                self.assertEqual(after.FILE_HEADER.Machine, 0x14C)
                self.assertTrue(after.verify_checksum())
                self.assertIsNone(after.get_overlay_data_start_offset())
                self.assertEqual(ico_images(wrestool_icon_group(out)), self.images)
                self.assertEqual(version_strings(after)["FileVersion"], "1.2.3.0")

    def test_a_packed_32_bit_program_launches_with_its_embedded_configuration(self):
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

"""What tovik-pack writes, read back with readers that are not ours: Debian's
python3-pefile (the headers, sections, checksum, resources, version strings
and manifest) and icoutils' wrestool (the icon group extracted as a .ico
file, its images byte for byte those given). Every Windows program built in
this tree is packed (64-bit and 32-bit, windowed and console, and any later
machine), and small programs of both formats made here."""
import hashlib
import os
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

from harness import SOURCE_DIR, LauncherTestCase
from packing import (PACK, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_MESSAGETABLE, RT_RCDATA, RT_VERSION, Folder,
                     bitmap_image, ico_file, ico_images, pack, pe, png_image, read, resources, small_program,
                     version_strings, version_tables, windows_programs, wrestool_icon_group, wrestool_list, write)

NS = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}
INITIALIZED_DATA = 0x40


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        import re
        return re.search(r"project\(Tovik VERSION ([0-9.]+)", f.read()).group(1)


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


@unittest.skipUnless(PACK, "this build has no tovik-pack")
class PackResourcesTest(LauncherTestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        self.icon_images = [(16, 16, 32, bitmap_image(16, 32, 5)), (32, 32, 8, bitmap_image(32, 8, 9)),
                            (256, 256, 32, png_image(256, 256, b"pixels" * 2000))]
        self.ico = write(self.folder("app.ico"), ico_file(self.icon_images))
        self.lap = write(self.folder("app.lap"), "tovik.main.class=com.example.Main\n# caf\u00e9\n".encode("utf-8"))

    def built(self):
        programs = sorted(windows_programs().items())
        if not programs:
            self.skipTest("no Windows program has been built in this tree (build the win64 preset)")
        return programs

    def packed(self, program, options, name="Report.exe"):
        out = self.folder(name)
        run = pack(options + [program, out])
        self.assertEqual((run.code, run.stderr), (0, ""), run)
        return out

    # ---- the file ------------------------------------------------------------

    def check_structure(self, program, out):
        """What makes the output a valid image, and what stays of the input."""
        before, after = pe(program), pe(out)
        self.assertTrue(after.verify_checksum(), "the checksum")
        self.assertNotEqual(after.OPTIONAL_HEADER.CheckSum, 0)
        self.assertIsNone(after.get_overlay_data_start_offset(), "no overlay")
        security = after.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        self.assertEqual((security.VirtualAddress, security.Size), (0, 0))
        self.assertEqual(after.FILE_HEADER.Machine, before.FILE_HEADER.Machine)
        self.assertEqual(after.OPTIONAL_HEADER.Magic, before.OPTIONAL_HEADER.Magic)
        self.assertEqual(after.OPTIONAL_HEADER.AddressOfEntryPoint, before.OPTIONAL_HEADER.AddressOfEntryPoint)
        file_alignment = after.OPTIONAL_HEADER.FileAlignment
        section_alignment = after.OPTIONAL_HEADER.SectionAlignment
        end = 0
        for s in after.sections:
            self.assertEqual(s.PointerToRawData % file_alignment, 0, s.Name)
            self.assertEqual(s.SizeOfRawData % file_alignment, 0, s.Name)
            self.assertEqual(s.VirtualAddress % section_alignment, 0, s.Name)
            self.assertGreaterEqual(s.VirtualAddress, end, "sections in ascending order without overlap")
            end = align(s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData), section_alignment)
        self.assertEqual(after.OPTIONAL_HEADER.SizeOfImage, end)
        self.assertEqual(len(read(out)), max(s.PointerToRawData + s.SizeOfRawData for s in after.sections))

        def initialized(p):
            return sum(s.SizeOfRawData for s in p.sections if s.Characteristics & INITIALIZED_DATA)
        self.assertEqual(after.OPTIONAL_HEADER.SizeOfInitializedData - before.OPTIONAL_HEADER.SizeOfInitializedData,
                         initialized(after) - initialized(before))
        # The resource directory begins a section named for it.
        directory = after.OPTIONAL_HEADER.DATA_DIRECTORY[2]
        holders = [s for s in after.sections if s.VirtualAddress == directory.VirtualAddress]
        self.assertEqual([s.Name.rstrip(b"\0") for s in holders], [b".rsrc"])
        # Every other section is where it was, byte for byte.
        resource_rva = before.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress
        kept = {(s.Name, s.VirtualAddress): s.get_data() for s in before.sections if s.VirtualAddress != resource_rva}
        for s in after.sections:
            if (s.Name, s.VirtualAddress) in kept:
                self.assertEqual(s.get_data(), kept.pop((s.Name, s.VirtualAddress)), s.Name)
        self.assertEqual(kept, {}, "sections lost")
        self.assertEqual(set(after.get_warnings()) - set(before.get_warnings()), set())
        return before, after

    def test_every_option_gives_a_valid_program_that_keeps_its_code(self):
        options = ["--icon", self.ico, "--version", "4.3.2.1", "--company", "ACME", "--execution-level",
                   "requireAdministrator", "--utf8", "--lap", self.lap]
        for name, program in self.built() + [("small", write(self.folder("small.exe"), small_program()))]:
            with self.subTest(name):
                self.check_structure(program, self.packed(program, options))

    def test_the_resource_section_is_rewritten_in_place_when_it_fits_and_last_otherwise(self):
        tiny = write(self.folder("tiny.png"), png_image(16, 16))
        # Pixels that do not compress: 64 KB of hashes.
        noise = b"".join(hashlib.sha256(b"%d" % i).digest() for i in range(2048))
        large = write(self.folder("large.png"), png_image(256, 256, noise))
        for name, program in self.built():
            with self.subTest(name):
                # A single small image takes less room than the launcher's own icon.
                out = self.packed(program, ["--icon", tiny])
                _, after = self.check_structure(program, out)
                self.assertEqual(len(after.sections), len(pe(program).sections))
                self.assertNotIn(b".oldrsrc", [s.Name.rstrip(b"\0") for s in after.sections])
                # A large icon does not fit before the next section: a new last one,
                # the old one left zeroed.
                out = self.packed(program, ["--icon", large])
                _, after = self.check_structure(program, out)
                names = [s.Name.rstrip(b"\0") for s in after.sections]
                self.assertEqual(names[-1], b".rsrc")
                self.assertIn(b".oldrsrc", names)
                old = after.sections[names.index(b".oldrsrc")]
                self.assertEqual(old.get_data().strip(b"\0"), b"")
        # The small program's resource section is its last: it grows in place.
        small = write(self.folder("small.exe"), small_program())
        out = self.packed(small, ["--icon", self.ico])
        _, after = self.check_structure(small, out)
        self.assertEqual([s.Name.rstrip(b"\0") for s in after.sections], [b".text", b".rsrc"])

    # ---- the icon -------------------------------------------------------------

    def test_the_icon_images_are_those_given_and_nothing_of_the_old_one_stays(self):
        png = png_image(512, 512, b"large" * 500)
        cases = [("an .ico file", self.ico, self.icon_images), ("a .png file", write(self.folder("logo.png"), png),
                                                                [(256, 256, 32, png)])]
        for name, program in self.built():
            old_images = ico_images(wrestool_icon_group(program))
            self.assertTrue(old_images)
            for case, icon, images in cases:
                with self.subTest(program=name, icon=case):
                    out = self.packed(program, ["--icon", icon])
                    extracted = ico_images(wrestool_icon_group(out))
                    self.assertEqual(extracted, images)
                    listing = wrestool_list(out)
                    self.assertEqual(len([l for l in listing if "--type=3 " in l]), len(images), listing)
                    self.assertEqual([l for l in listing if "--type=14 " in l and "--name=101 " not in l], [], listing)
                    data = read(out)
                    for _, _, _, image in old_images:
                        self.assertNotIn(image, data, "an image of the old icon")
                    groups = {n for (t, n, _) in resources(pe(out)) if t == RT_GROUP_ICON}
                    self.assertEqual(groups, {101})

    def test_the_example_applications_icon_is_one(self):
        # examples/package-app/make_icon.py draws the icon that the release
        # package's example is packed with (docs/getting-started.md).
        icon = self.folder("hello.ico")
        subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "examples", "package-app", "make_icon.py"), icon],
                       check=True, timeout=300)
        images = ico_images(read(icon))
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], [(16, 16, 32), (32, 32, 32), (48, 48, 32),
                                                                       (256, 256, 32)])
        self.assertTrue(images[3][3].startswith(b"\x89PNG"))
        program = write(self.folder("small.exe"), small_program())
        self.assertEqual(ico_images(wrestool_icon_group(self.packed(program, ["--icon", icon]))), images)

    # ---- the version resource ------------------------------------------------------

    def test_the_version_resource_describes_the_application(self):
        version = project_version()
        cases = [
            (["--version", "3.2"], "Report.exe",
             {"Comments": "Tovik Java launcher " + version, "FileDescription": "Report", "FileVersion": "3.2.0.0",
              "InternalName": "Report", "OriginalFilename": "Report.exe", "ProductName": "Report",
              "ProductVersion": "3.2.0.0"}, (3, 2, 0, 0)),
            (["--product-name", "Report Suite"], "report viewer.EXE",
             {"Comments": "Tovik Java launcher " + version, "FileDescription": "report viewer", "FileVersion": "0.0.0.0",
              "InternalName": "report viewer", "OriginalFilename": "report viewer.EXE", "ProductName": "Report Suite",
              "ProductVersion": "0.0.0.0"}, (0, 0, 0, 0)),
            (["--version", "1.2.3.4", "--product-version", "1.2 \u03b2", "--product-name", "Bericht",
              "--file-description", "Berichte anzeigen \u00e4\u00f6\u00fc", "--company", "ACME \u682a\u5f0f\u4f1a\u793e",
              "--copyright", "\u00a9 2024 ACME", "--original-filename", "bericht.exe", "--internal-name", "brcht"],
             "Report.exe",
             {"Comments": "Tovik Java launcher " + version, "CompanyName": "ACME \u682a\u5f0f\u4f1a\u793e",
              "FileDescription": "Berichte anzeigen \u00e4\u00f6\u00fc", "FileVersion": "1.2.3.4",
              "InternalName": "brcht", "LegalCopyright": "\u00a9 2024 ACME", "OriginalFilename": "bericht.exe",
              "ProductName": "Bericht", "ProductVersion": "1.2 \u03b2"}, (1, 2, 3, 4)),
        ]
        for name, program in self.built():
            for options, output, strings, numbers in cases:
                with self.subTest(program=name, options=options):
                    after = pe(self.packed(program, options, output))
                    self.assertEqual(version_strings(after), strings)
                    self.assertEqual(version_tables(after), (["040904B0"], ["0x0409 0x04b0"]))
                    fixed = after.VS_FIXEDFILEINFO[0]
                    self.assertEqual((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                      fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF), numbers)
                    self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS),
                                     (fixed.FileVersionMS, fixed.FileVersionLS))
                    self.assertEqual(fixed.FileType, 1)
                    self.assertEqual(len([k for k in resources(after) if k[0] == RT_VERSION]), 1)
                    # Packed again: the launcher's own name and version stay.
                    again = pe(self.packed(self.folder(output), ["--product-name", "Other"], "again.exe"))
                    self.assertEqual(version_strings(again)["Comments"], "Tovik Java launcher " + version)

    def test_without_a_version_option_the_version_resource_stays_as_it_is(self):
        for name, program in self.built():
            with self.subTest(name):
                before = {k: v for k, v in resources(pe(program)).items() if k[0] == RT_VERSION}
                after = {k: v for k, v in resources(pe(self.packed(program, ["--icon", self.ico, "--utf8"]))).items()
                         if k[0] == RT_VERSION}
                self.assertEqual(after, before)
                self.assertEqual(version_strings(pe(self.folder("Report.exe")))["ProductName"], "Tovik")

    # ---- the manifest -------------------------------------------------------------

    def manifest(self, path):
        found = [v for (t, n, _), v in resources(pe(path)).items() if t == RT_MANIFEST and n == 1]
        self.assertEqual(len(found), 1)
        return found[0]

    def test_the_manifest_takes_the_level_and_code_page_and_keeps_everything_else(self):
        for name, program in self.built():
            original = ElementTree.fromstring(self.manifest(program))
            for level in ("asInvoker", "highestAvailable", "requireAdministrator"):
                for utf8 in (False, True):
                    with self.subTest(program=name, level=level, utf8=utf8):
                        options = ["--execution-level", level] + (["--utf8"] if utf8 else [])
                        root = ElementTree.fromstring(self.manifest(self.packed(program, options)))
                        found = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", NS)
                        self.assertEqual((found.get("level"), found.get("uiAccess")), (level, "false"))
                        settings = root.find("v3:application/v3:windowsSettings", NS)
                        page = settings.find("ws2019:activeCodePage", NS)
                        self.assertEqual(page.text if page is not None else None, "UTF-8" if utf8 else None)
                        for path in ("ws2005:dpiAware", "ws2016:dpiAwareness", "ws2016:longPathAware"):
                            self.assertEqual(settings.find(path, NS).text,
                                             original.find("v3:application/v3:windowsSettings/" + path, NS).text)
                        supported = "compat:compatibility/compat:application/compat:supportedOS"
                        self.assertEqual([e.get("Id") for e in root.findall(supported, NS)],
                                         [e.get("Id") for e in original.findall(supported, NS)])
                        self.assertEqual(root.find("v1:assemblyIdentity", NS).attrib,
                                         original.find("v1:assemblyIdentity", NS).attrib)

    def test_without_manifest_options_the_manifest_stays_as_it_is(self):
        for name, program in self.built():
            with self.subTest(name):
                self.assertEqual(self.manifest(self.packed(program, ["--version", "1"])), self.manifest(program))

    # ---- the configuration and what else the program carries ------------------------

    def test_the_configuration_is_embedded_as_the_files_bytes(self):
        savings = [("UTF-8", "tovik.main.class=a.Main\ntovik.main.argument=caf\u00e9\n".encode("utf-8")),
                   ("UTF-16LE", b"\xff\xfe" + "tovik.main.class=a.Main\r\n".encode("utf-16-le")),
                   ("Latin-1", "tovik.main.argument=caf\u00e9\n".encode("latin-1")), ("empty", b"")]
        for name, program in self.built() + [("small", write(self.folder("small.exe"), small_program(False)))]:
            for saving, data in savings:
                with self.subTest(program=name, saving=saving):
                    lap = write(self.folder("app.lap"), data)
                    found = {k: v for k, v in resources(pe(self.packed(program, ["--lap", lap]))).items()
                             if k[0] == RT_RCDATA}
                    self.assertEqual(found, {(RT_RCDATA, "TOVIK_LAP", 0): data})

    def test_the_message_table_and_other_resources_stay(self):
        for name, program in self.built():
            with self.subTest(name):
                before = resources(pe(program))
                after = resources(pe(self.packed(program, ["--icon", self.ico, "--version", "2", "--utf8", "--lap", self.lap])))
                changed = (RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST, RT_RCDATA)
                self.assertEqual({k: v for k, v in after.items() if k[0] not in changed},
                                 {k: v for k, v in before.items() if k[0] not in changed})
                if name.startswith("TovikConsole"):
                    self.assertIn(RT_MESSAGETABLE, {k[0] for k in after})


if __name__ == "__main__":
    unittest.main()

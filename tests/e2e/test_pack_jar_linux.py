"""The one-file program as tovik-pack makes it (the Linux tovik-pack): a
program packed with --jar is still a valid PE file with a right checksum and
the record of its jar (TOVIK_JAR), and is itself a jar that Python's zipfile,
`unzip -t`, `jar tf` and the real OpenJDK 17 (`java -cp MyTool.exe`, and
`java -jar` while unsigned) read, unsigned and signed with osslsigncode;
packed again it keeps its jar, --jar replaces it and --no-jar removes it;
every jar that cannot be built in is refused with one line, exit code 1 and
OUTPUT untouched."""
import os
import shutil
import struct
import subprocess
import unittest
import zipfile

from harness import LauncherTestCase, PLATFORM
from onefile import EXPECTED, JAR, JAVA, Signer, build_jars, have_jdk, jar_record
from packing import PACK, Folder, pack, pe, read, shown_path, small_program, windows_programs, write

SENTINEL = b"OUTPUT as it was before"


@unittest.skipUnless(PACK and PLATFORM == "linux", "the Linux tovik-pack")
@unittest.skipUnless(have_jdk(), "no JDK 17")
class PackJarLinuxTest(LauncherTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.jars = Folder()
        cls.app_jar, cls.dep_jar = build_jars(cls.jars.path)

    @classmethod
    def tearDownClass(cls):
        cls.jars.close()
        super().tearDownClass()

    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)
        programs = windows_programs()
        if programs:
            self.program = shutil.copy(sorted(programs.items())[0][1], self.folder("Tovik.exe"))
        else:
            self.program = write(self.folder("Tovik.exe"), small_program())
        shutil.copy(self.dep_jar, self.folder("dep.jar"))

    def packed(self, *options, output="MyTool.exe", source=None):
        out = self.folder(output)
        run = pack(list(options) + [source or self.program, out])
        self.assertEqual(run.code, 0, run)
        return out, run

    def assertReadByEveryReader(self, path, jar_bytes):
        record = jar_record(path)
        self.assertIsNotNone(record)
        offset, length = record
        p = pe(path)
        self.assertTrue(p.verify_checksum())
        self.assertEqual(p.get_overlay_data_start_offset(), offset)
        data = read(path)
        self.assertEqual(data[offset:offset + length], jar_bytes)
        # Python's zipfile: every entry, CRCs right.
        with zipfile.ZipFile(path) as z, zipfile.ZipFile(self.app_jar) as original:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), original.namelist())
            self.assertEqual(z.read("tool/greeting.txt"), b"hello from the built-in jar\n")
        # unzip -t: a warning about the bytes before the archive, no errors.
        run = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
        self.assertIn(run.returncode, (0, 1), run)
        self.assertIn("No errors detected", run.stdout, run)
        self.assertIn("testing: tool/Main.class", run.stdout)
        # jar tf
        run = subprocess.run([JAR, "tf", path], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run)
        self.assertIn("tool/Main.class", run.stdout.split())
        # The JVM, with Class-Path taken from the program's folder.
        run = subprocess.run([JAVA, "-cp", path, "tool.Main", "a", "b"], capture_output=True, text=True,
                             cwd="/", timeout=120)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(run.stdout.splitlines(), EXPECTED + ["args=a,b"])
        return offset, length

    def test_the_program_is_a_jar_that_every_reader_reads_unsigned_and_signed(self):
        out, run = self.packed("--jar", self.app_jar, "--version", "1.2.0")
        self.assertEqual(run.stderr, "")
        jar_bytes = read(self.app_jar)
        offset, length = self.assertReadByEveryReader(out, jar_bytes)
        self.assertEqual(offset + length, os.path.getsize(out))
        # `java -jar` reads the unsigned program.
        run = subprocess.run([JAVA, "-jar", out, "x"], capture_output=True, text=True, cwd="/", timeout=120)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(run.stdout.splitlines(), EXPECTED + ["args=x"])

        signer = Signer(self.folder.path)
        signer.sign(out)
        self.assertTrue(signer.verifies(out))
        self.assertEqual(jar_record(out), (offset, length))
        security = pe(out).OPTIONAL_HEADER.DATA_DIRECTORY[4]
        self.assertGreaterEqual(security.VirtualAddress, offset + length)
        # What follows the jar stays well within the 64 KB the JVM searches.
        self.assertLess(os.path.getsize(out) - (offset + length), 32 * 1024)
        self.assertReadByEveryReader(out, jar_bytes)

    def test_packing_again_keeps_replaces_and_leaves_out_the_jar(self):
        out, _ = self.packed("--jar", self.app_jar)
        jar_bytes = read(self.app_jar)
        signer = Signer(self.folder.path)
        signer.sign(out)

        # Kept, with new resources before it, the signature removed with the warning.
        again, run = self.packed("--version", "2.0", "--product-name", "My Tool " * 300, source=out,
                                 output="Again.exe")
        self.assertEqual(run.stderr.splitlines(), ["tovik-pack: warning: the Authenticode signature of %s no longer "
                                                   "matches and is removed: sign %s again"
                                                   % (shown_path(out), shown_path(again))])
        self.assertEqual(pe(again).OPTIONAL_HEADER.DATA_DIRECTORY[4].Size, 0)
        offset, length = self.assertReadByEveryReader(again, jar_bytes)
        self.assertEqual(offset + length, os.path.getsize(again))
        self.assertGreater(offset, jar_record(out)[0])  # the resources grew
        self.assertTrue(signer.verifies(out))  # INPUT as it was

        # OUTPUT = INPUT, kept again.
        self.packed("--version", "2.1", source=again, output="Again.exe")
        self.assertReadByEveryReader(again, jar_bytes)

        # Replaced.
        other = self.folder("other.jar")
        subprocess.run([JAR, "cfe", other, "tool.Main", "-C", os.path.join(self.jars.path, "app-classes"), "."],
                       check=True)
        replaced, _ = self.packed("--jar", other, source=again, output="Replaced.exe")
        offset, length = jar_record(replaced)
        self.assertEqual(read(replaced)[offset:offset + length], read(other))
        self.assertTrue(pe(replaced).verify_checksum())

        # Left out: no record, nothing after the image, no zip.
        without, _ = self.packed("--no-jar", source=again, output="Without.exe")
        self.assertIsNone(jar_record(without))
        self.assertIsNone(pe(without).get_overlay_data_start_offset())
        self.assertFalse(zipfile.is_zipfile(without))
        self.assertTrue(pe(without).verify_checksum())

    def test_every_jar_that_cannot_be_built_in_is_refused_with_one_line(self):
        f = self.folder
        write(f("empty.jar"), b"")
        write(f("text.jar"), b"this is no zip at all\n")
        write(f("nothing.jar"), b"PK\x05\x06" + bytes(18))
        # A ZIP64 archive of a few bytes: zipfile writes ZIP64 records for
        # what passes its limit, here made small.
        limit = zipfile.ZIP64_LIMIT
        zipfile.ZIP64_LIMIT = 16
        try:
            with zipfile.ZipFile(f("zip64.jar"), "w") as z:
                z.writestr("first.txt", b"x" * 40)
                z.writestr("second.txt", b"y" * 40)
        finally:
            zipfile.ZIP64_LIMIT = limit
        data = bytearray(read(self.app_jar))
        end = data.rindex(b"PK\x05\x06")
        directory = struct.unpack_from("<I", data, end + 16)[0]
        struct.pack_into("<I", data, directory + 42, len(data) + 100)  # the first entry's local header
        write(f("outside.jar"), bytes(data))
        os.makedirs(f("folder.jar"))
        s = shown_path
        refusal = lambda name: "the jar %s cannot be built in: " % s(f(name))
        first = zipfile.ZipFile(self.app_jar).namelist()[0]
        cases = [
            ("an empty file", ["--jar", f("empty.jar")], refusal("empty.jar") + "the file is empty"),
            ("no zip", ["--jar", f("text.jar")], refusal("text.jar") + "not a zip file"),
            ("no central directory", ["--jar", f("nothing.jar")],
             refusal("nothing.jar") + "it has no central directory (no entries)"),
            ("a ZIP64 archive", ["--jar", f("zip64.jar")],
             refusal("zip64.jar") + "it is a ZIP64 archive, which is not supported"),
            ("an entry outside", ["--jar", f("outside.jar")],
             refusal("outside.jar") + "the entry %s is damaged (its local header lies outside the file)" % first),
            ("a missing jar", ["--jar", f("missing.jar")], "cannot read the jar " + s(f("missing.jar"))),
            ("a folder", ["--jar", f("folder.jar")], "cannot read the jar " + s(f("folder.jar"))),
            ("--jar and --no-jar", ["--jar", self.app_jar, "--no-jar"],
             "--jar and --no-jar cannot both be given (tovik-pack --help shows the usage)"),
        ]
        out = f("out.exe")
        for name, args, message in cases:
            with self.subTest(name):
                write(out, SENTINEL)
                before = self.folder.names()
                run = pack(args + [self.program, out])
                self.assertEqual(run.code, 1, run)
                self.assertEqual(run.error_lines, ["tovik-pack: " + message], run)
                self.assertEqual(run.stdout, "")
                self.assertEqual(read(out), SENTINEL)
                self.assertEqual(self.folder.names(), before)


if __name__ == "__main__":
    unittest.main()

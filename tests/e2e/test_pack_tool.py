"""tovik-pack as a user runs it (the Linux tovik-pack natively; the win64
build's TovikPack.exe under Wine): every refusal is one line on standard
error and exit code 1 with OUTPUT untouched and nothing left beside it;
--help; the same inputs give the same bytes, also with OUTPUT = INPUT, and
on both systems; the time stamp is kept or taken from SOURCE_DATE_EPOCH.

Inputs: the Windows programs built in this tree (build/win64, build/win32;
the Linux suite of a fresh machine has none yet and uses a small program
made here) and a small program of each format made here."""
import os
import shutil
import subprocess
import unittest

from harness import LauncherTestCase, WINDOWS
from packing import (LINUX_LAUNCHER, LINUX_PACK, PACK, WINDOWS_PACK, Folder, ico_file, bitmap_image, pack, pe,
                     png_image, read, shown_path, small_program, windows_programs, write)

SENTINEL = b"OUTPUT as it was before"


@unittest.skipUnless(PACK, "this build has no tovik-pack")
class PackToolTest(LauncherTestCase):
    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)

    def program(self):
        """A Windows program to pack: a built one when there is one, else the small one made here."""
        programs = windows_programs()
        if programs:
            name, path = sorted(programs.items())[0]
            return shutil.copy(path, self.folder("in.exe"))
        return write(self.folder("in.exe"), small_program())

    def sparse(self, name, size):
        path = self.folder(name)
        with open(path, "wb") as f:
            f.truncate(size)
        return path

    # ---- refusals -----------------------------------------------------------

    def test_every_refusal_is_one_line_and_leaves_output_untouched(self):
        f = self.folder
        program = self.program()
        os.makedirs(f("a folder"))
        write(f("text.exe"), b"#!/bin/sh\necho this is no program\n")
        write(f("cut.exe"), read(program)[:1000])
        # A program may carry a jar of up to 2 GB after its image of up to 64 MB.
        self.sparse("huge.exe", (64 << 20) + 0x7FFFFFFF + 2)
        write(f("bad-header.ico"), b"\0\0\2\0\1\0" + bytes(40))
        good_ico = ico_file([(16, 16, 32, bitmap_image(16, 32, 1))])
        write(f("past-end.ico"), good_ico[:-10])
        write(f("empty.ico"), b"\0\0\1\0\0\0")
        write(f("fake.png"), ico_file([(16, 16, 32, bitmap_image(16, 32, 2))]))
        self.sparse("huge.lap", (64 << 20) + 1)
        write(f("good.lap"), b"tovik.main.class=a.Main\n")
        not_a_program = LINUX_LAUNCHER if os.path.isfile(LINUX_LAUNCHER) else "/bin/sh"
        out = f("out.exe")
        s = lambda path: shown_path(path)
        cases = [
            ("the Linux launcher", [not_a_program, out], s(not_a_program) + " is not a Windows program: it has no MZ header"),
            ("a text file", [f("text.exe"), out], s(f("text.exe")) + " is not a Windows program: it has no MZ header"),
            ("a truncated program", [f("cut.exe"), out], s(f("cut.exe")) + " is not a Windows program: "),
            ("a program over 64 MB and 2 GB", [f("huge.exe"), out],
             "the program " + s(f("huge.exe")) + " is larger than 2112 MB (a program of 64 MB and a jar of 2 GB)"),
            ("a missing program", [f("missing.exe"), out], "cannot read the program " + s(f("missing.exe"))),
            ("a folder as program", [f("a folder"), out], "cannot read the program " + s(f("a folder"))),
            ("an icon with a bad header", ["--icon", f("bad-header.ico"), program, out],
             s(f("bad-header.ico")) + " is not an icon file: its header does not say icon (reserved 0, type 1)"),
            ("an icon image past the end", ["--icon", f("past-end.ico"), program, out],
             s(f("past-end.ico")) + " is not an icon file: image 1 ("),
            ("an icon of no images", ["--icon", f("empty.ico"), program, out],
             s(f("empty.ico")) + " is not an icon file: it holds no images"),
            ("a PNG that is no PNG", ["--icon", f("fake.png"), program, out],
             s(f("fake.png")) + " is not a PNG image: it does not begin with the PNG signature"),
            ("a missing icon", ["--icon", f("missing.ico"), program, out], "cannot read the icon " + s(f("missing.ico"))),
            ("a version out of range", ["--version", "1.70000", program, out],
             "--version 1.70000 is not a version A[.B[.C[.D]]] of numbers 0 to 65535: a part is beyond 65535"),
            ("a version that is no number", ["--version", "one", program, out],
             "--version one is not a version A[.B[.C[.D]]] of numbers 0 to 65535: it holds something other than digits and dots"),
            ("an unknown option", ["--colour", "blue", program, out],
             "unknown option --colour (tovik-pack --help shows the usage)"),
            ("an unknown level", ["--execution-level", "root", program, out],
             "unknown execution level root: asInvoker, highestAvailable or requireAdministrator"),
            ("an option twice", ["--utf8", "--utf8", program, out], "--utf8 is given twice"),
            ("no OUTPUT", [program], "INPUT and OUTPUT are both needed (tovik-pack --help shows the usage)"),
            ("an option without its value", [program, out, "--lap"], "--lap needs a value (tovik-pack --help shows the usage)"),
            ("a missing configuration", ["--lap", f("missing.lap"), program, out], "Could not open file " + s(f("missing.lap"))),
            ("a folder as configuration", ["--lap", f("a folder"), program, out], "Could not open file " + s(f("a folder"))),
            ("a configuration over 64 MB", ["--lap", f("huge.lap"), program, out],
             "Configuration file larger than 64 MB (67108864 bytes): " + s(f("huge.lap"))),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                write(out, SENTINEL)
                before = self.folder.names()
                run = pack(args)
                self.assertEqual(run.code, 1, run)
                self.assertEqual(len(run.error_lines), 1, run)
                self.assertTrue(run.error_lines[0].startswith("tovik-pack: " + message), run)
                self.assertEqual(run.stdout, "")
                self.assertEqual(read(out), SENTINEL)
                self.assertEqual(self.folder.names(), before)

    def test_a_time_stamp_that_is_no_number_is_refused(self):
        program = self.program()
        for value in ("yesterday", "-5", "4294967296"):
            with self.subTest(value):
                run = pack([program, self.folder("out.exe")], env={"SOURCE_DATE_EPOCH": value})
                self.assertEqual(run.code, 1, run)
                self.assertEqual(run.error_lines, ["tovik-pack: SOURCE_DATE_EPOCH=%s is not a number of seconds "
                                                   "from 0 to 4294967295" % value])
                self.assertFalse(os.path.exists(self.folder("out.exe")))

    def test_an_output_that_cannot_be_written_leaves_nothing_behind(self):
        program = self.program()
        os.makedirs(self.folder("out.exe"))
        before = self.folder.names()
        run = pack(["--version", "1", program, self.folder("out.exe")])
        self.assertEqual(run.code, 1, run)
        self.assertEqual(run.error_lines, ["tovik-pack: cannot replace %s with the new program (is it in use, or a "
                                           "folder?)" % shown_path(self.folder("out.exe"))])
        self.assertEqual(self.folder.names(), before)
        self.assertEqual(os.listdir(self.folder("out.exe")), [])
        missing = self.folder("no such folder", "out.exe")
        run = pack([program, missing])
        self.assertEqual(run.code, 1, run)
        self.assertEqual(run.error_lines, ["tovik-pack: cannot create a temporary file beside %s (is its folder there "
                                           "and writable?)" % shown_path(missing)])

    def test_help_prints_the_usage(self):
        for args in (["--help"], ["-h"], ["--help", "in.exe", "out.exe", "--bogus"]):
            with self.subTest(args=args):
                run = pack(args)
                self.assertEqual(run.code, 0, run)
                self.assertEqual(run.stderr, "")
                self.assertTrue(run.stdout.startswith("Usage: tovik-pack [options] INPUT OUTPUT\n"), run)
                for option in ("--icon FILE", "--version A[.B[.C[.D]]]", "--product-version TEXT", "--product-name TEXT",
                               "--file-description TEXT", "--company TEXT", "--copyright TEXT",
                               "--original-filename TEXT", "--internal-name TEXT", "--execution-level LEVEL", "--utf8",
                               "--lap FILE"):
                    self.assertIn(option, run.stdout)

    # ---- the same inputs, the same bytes -----------------------------------

    def all_options(self):
        f = self.folder
        write(f("app.ico"), ico_file([(16, 16, 32, bitmap_image(16, 32, 3)), (256, 256, 32, png_image(256, 256, b"x" * 900))]))
        write(f("app.lap"), "tovik.main.class=com.example.Main\n".encode())
        return ["--icon", f("app.ico"), "--version", "2.5.1", "--company", "Soci\u00e9t\u00e9 \u682a\u5f0f\u4f1a\u793e",
                "--copyright", "\u00a9 2024", "--file-description", "Report viewer", "--execution-level",
                "highestAvailable", "--utf8", "--lap", f("app.lap")]

    def inputs(self):
        """(name, path) of every program to pack: the built ones and the small ones."""
        found = sorted(windows_programs().items())
        found.append(("small PE32+", write(self.folder("small64.exe"), small_program(True))))
        found.append(("small PE32 of another machine", write(self.folder("small32.exe"), small_program(False, 0x1C4))))
        return found

    def test_the_same_inputs_give_the_same_bytes_also_in_place(self):
        options = self.all_options()
        for name, program in self.inputs():
            with self.subTest(name):
                os.makedirs(self.folder("one"), exist_ok=True)
                os.makedirs(self.folder("two"), exist_ok=True)
                first, second = self.folder("one", "Report.exe"), self.folder("two", "Report.exe")
                for out in (first, second):
                    run = pack(options + [program, out])
                    self.assertEqual((run.code, run.stderr), (0, ""), run)
                self.assertEqual(read(first), read(second))
                # OUTPUT may be INPUT: the program is replaced by what packing it elsewhere gives.
                in_place = shutil.copy(program, self.folder("Report.exe"))
                run = pack(options + [in_place, in_place])
                self.assertEqual((run.code, run.stderr), (0, ""), run)
                self.assertEqual(read(in_place), read(first))
                self.assertEqual(sorted(n for n in self.folder.names() if n.startswith("Report.exe")), ["Report.exe"])

    def test_the_time_stamp_is_kept_or_taken_from_source_date_epoch(self):
        for name, program in self.inputs():
            with self.subTest(name):
                kept = pe(program).FILE_HEADER.TimeDateStamp
                out = self.folder("out.exe")
                run = pack(["--version", "1", program, out])
                self.assertEqual(run.code, 0, run)
                self.assertEqual(pe(out).FILE_HEADER.TimeDateStamp, kept)
                run = pack(["--version", "1", program, out], env={"SOURCE_DATE_EPOCH": "1700000000"})
                self.assertEqual(run.code, 0, run)
                self.assertEqual(pe(out).FILE_HEADER.TimeDateStamp, 1700000000)

    @unittest.skipUnless(WINDOWS and os.path.isfile(LINUX_PACK) and os.path.isfile(WINDOWS_PACK),
                         "runs in the win64 suite, with tovik-pack of the linux build and TovikPack.exe")
    def test_linux_and_windows_tools_write_the_same_bytes(self):
        options = self.all_options()
        for name, program in self.inputs():
            with self.subTest(name):
                outputs = []
                for tool in (LINUX_PACK, WINDOWS_PACK):
                    out = self.folder(os.path.basename(tool) + ".out", "Report.exe")
                    os.makedirs(os.path.dirname(out), exist_ok=True)
                    run = pack(options + [program, out], tool=tool)
                    self.assertEqual((run.code, run.stderr), (0, ""), run)
                    outputs.append(read(out))
                self.assertEqual(outputs[0], outputs[1])


if __name__ == "__main__":
    unittest.main()

"""The Windows programs as files: 32-bit or 64-bit, the machine, the GUI
subsystem of the windowed program and the console subsystem of the console
program, and imports from system libraries only (nothing from mingw or Zig,
so the programs run on a clean Windows machine)."""
import json
import os
import re
import shutil
import struct
import subprocess
import unittest

from harness import CONSOLE_PROGRAM, PLATFORM, PROGRAM
import pe

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll"}
# The C run-time: mingw-w64's gcc links msvcrt.dll; Zig (the ARM64 build) the
# Universal C run-time through its API sets, which every Windows 10 and 11 has.
CRT_DLLS = {"win64": re.compile(r"msvcrt\.dll$"), "win32": re.compile(r"msvcrt\.dll$"),
            "arm64": re.compile(r"api-ms-win-crt-[a-z]+-l1-1-0\.dll$")}
EXPECTED = {
    # build: (program file name, PE32+, machine, objdump)
    "win64": ("TovikWindows64.exe", True, "amd64", "x86_64-w64-mingw32-objdump"),
    "win32": ("TovikWindows32.exe", False, "i386", "i686-w64-mingw32-objdump"),
    "arm64": ("TovikWindowsArm64.exe", True, "arm64", "llvm-objdump-14"),
}
# Debian's pefile, read by Debian's own Python (python3 on PATH may be another).
SYSTEM_PYTHON = "/usr/bin/python3"


def foreign_dlls(dlls, build):
    """The imported DLLs that a clean Windows does not have."""
    return {dll for dll in dlls if dll not in SYSTEM_DLLS and not CRT_DLLS[build].match(dll)}


def pefile_imports(path):
    """{dll: [functions]} as pefile reads them, or None without pefile."""
    script = ("import json, sys, pefile\n"
              "pe = pefile.PE(sys.argv[1])\n"
              "print(json.dumps({e.dll.decode(): [i.name.decode() if i.name else '#%d' % i.ordinal"
              " for i in e.imports] for e in pe.DIRECTORY_ENTRY_IMPORT}))\n")
    if not os.path.exists(SYSTEM_PYTHON):
        return None
    out = subprocess.run([SYSTEM_PYTHON, "-c", script, path], capture_output=True, text=True)
    if "No module named 'pefile'" in out.stderr:
        return None
    if out.returncode != 0:
        raise AssertionError("pefile could not read %s: %s" % (path, out.stderr))
    return json.loads(out.stdout)


@unittest.skipUnless(PLATFORM in EXPECTED, "no Windows program in the %s build" % PLATFORM)
class PeHeadersTest(unittest.TestCase):
    PROGRAM = PROGRAM
    SUBSYSTEM = "gui"

    @classmethod
    def setUpClass(cls):
        cls.name, cls.plus, cls.machine, cls.objdump = EXPECTED[PLATFORM]
        cls.file = pe.PeFile.read(cls.PROGRAM)

    def test_program_name(self):
        self.assertEqual(os.path.basename(self.PROGRAM), self.name)

    def test_format_and_machine(self):
        self.assertEqual(self.file.is_pe32_plus, self.plus)
        self.assertEqual(self.file.magic, pe.PE32_PLUS if self.plus else pe.PE32)
        self.assertEqual(self.file.machine, self.machine)
        self.assertTrue(self.file.characteristics & pe.IMAGE_FILE_EXECUTABLE_IMAGE)
        self.assertFalse(self.file.characteristics & pe.IMAGE_FILE_DLL)
        self.assertEqual(bool(self.file.characteristics & pe.IMAGE_FILE_32BIT_MACHINE), not self.plus)
        self.assertNotEqual(self.file.entry_point, 0)
        self.file.offset_of(self.file.entry_point)  # the entry lies in the file's sections

    def test_subsystem(self):
        self.assertEqual(self.file.subsystem, self.SUBSYSTEM)

    def test_imports_only_system_libraries(self):
        imports = self.file.imports()
        dlls = {name.lower() for name in imports}
        self.assertTrue(dlls, "no imports found")
        self.assertEqual(foreign_dlls(dlls, PLATFORM), set(), "imports beyond the system's")
        self.assertTrue(any(CRT_DLLS[PLATFORM].match(dll) for dll in dlls), "no C run-time: %s" % sorted(dlls))
        self.assertEqual(self.file.delay_imports(), [])
        functions = {(dll.lower(), f) for dll, names in imports.items() for f in names}
        # The operations the launcher is made of, each from its own library.
        for needed in (("user32.dll", "MessageBoxW"), ("shell32.dll", "CommandLineToArgvW"),
                       ("kernel32.dll", "GetModuleFileNameW"), ("kernel32.dll", "FindFirstFileExW")):
            self.assertIn(needed, functions)
        # No narrow-text entry point or console of the C run-time's own.
        self.assertNotIn(("user32.dll", "MessageBoxA"), functions)

    def test_imports_agree_with_objdump(self):
        objdump = shutil.which(self.objdump)
        if not objdump:
            self.skipTest("%s is not installed" % self.objdump)
        out = subprocess.run([objdump, "-p", self.PROGRAM], capture_output=True, text=True, check=True).stdout
        listed = [line.split(":", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]
        self.assertEqual(sorted(listed), sorted(self.file.imports()))

    def test_imports_agree_with_pefile(self):
        imports = pefile_imports(self.PROGRAM)
        if imports is None:
            self.skipTest("Debian's python3-pefile is not installed")
        self.assertEqual(imports, self.file.imports())
        self.assertEqual(foreign_dlls({dll.lower() for dll in imports}, PLATFORM), set())


@unittest.skipUnless(PLATFORM in EXPECTED, "no Windows program in the %s build" % PLATFORM)
class ConsolePeHeadersTest(PeHeadersTest):
    """The console program: the same checks, the console subsystem, and the
    service control manager's functions from ADVAPI32."""
    PROGRAM = CONSOLE_PROGRAM
    SUBSYSTEM = "console"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.name = cls.name.replace("TovikWindows", "TovikConsole")

    def test_service_and_console_functions(self):
        functions = {(dll.lower(), f) for dll, names in self.file.imports().items() for f in names}
        for needed in (("advapi32.dll", "StartServiceCtrlDispatcherW"), ("advapi32.dll", "CreateServiceW"),
                       ("advapi32.dll", "RegisterServiceCtrlHandlerExW"), ("advapi32.dll", "ReportEventW"),
                       ("kernel32.dll", "SetStdHandle"), ("kernel32.dll", "WriteConsoleW")):
            self.assertIn(needed, functions)


class PeReaderTest(unittest.TestCase):
    """The reader itself, on a tiny image made here."""

    def image(self, magic=pe.PE32, machine=0x14C, subsystem=2, imports=(("KERNEL32.dll", ("ExitProcess",)),)):
        plus = magic == pe.PE32_PLUS
        optional_size = (112 if plus else 96) + 16 * 8
        headers = 0x200
        section_rva, section_raw = 0x1000, headers
        # The import section: descriptors, then lookup tables, then names.
        body = bytearray(0x400)
        thunk_size = 8 if plus else 4
        descriptors = 0
        cursor = 20 * (len(imports) + 1)
        for index, (dll, functions) in enumerate(imports):
            lookup = cursor
            cursor += thunk_size * (len(functions) + 1)
            entries = []
            for f in functions:
                entries.append(cursor)
                struct.pack_into("<H", body, cursor, 0)
                body[cursor + 2:cursor + 2 + len(f)] = f.encode()
                cursor += 2 + len(f) + 1
            for j, name_offset in enumerate(entries):
                struct.pack_into("<Q" if plus else "<I", body, lookup + thunk_size * j, section_rva + name_offset)
            name = cursor
            body[name:name + len(dll)] = dll.encode()
            cursor += len(dll) + 1
            struct.pack_into("<IIIII", body, descriptors + 20 * index, section_rva + lookup, 0, 0,
                             section_rva + name, section_rva + lookup)
        data = bytearray(headers)
        data[0:2] = b"MZ"
        struct.pack_into("<I", data, 0x3C, 0x80)
        data[0x80:0x84] = b"PE\0\0"
        struct.pack_into("<HHIIIHH", data, 0x84, machine, 1, 0, 0, 0, optional_size,
                         0x0002 | (0 if plus else 0x0100))
        optional = 0x98
        struct.pack_into("<H", data, optional, magic)
        struct.pack_into("<I", data, optional + 16, section_rva)
        struct.pack_into("<H", data, optional + 68, subsystem)
        count_at, directories = (optional + 108, optional + 112) if plus else (optional + 92, optional + 96)
        struct.pack_into("<I", data, count_at, 16)
        struct.pack_into("<II", data, directories + 8 * pe.IMPORT_DIRECTORY, section_rva, 20 * (len(imports) + 1))
        section = optional + optional_size
        data[section:section + 8] = b".idata\0\0"
        struct.pack_into("<IIII", data, section + 8, len(body), section_rva, len(body), section_raw)
        return bytes(data) + bytes(body)

    def test_reads_a_32_bit_image(self):
        f = pe.PeFile(self.image(imports=(("KERNEL32.dll", ("ExitProcess", "GetModuleFileNameW")),
                                          ("USER32.dll", ("MessageBoxW",)))))
        self.assertFalse(f.is_pe32_plus)
        self.assertEqual((f.machine, f.subsystem, f.entry_point), ("i386", "gui", 0x1000))
        self.assertEqual(f.imports(), {"KERNEL32.dll": ["ExitProcess", "GetModuleFileNameW"],
                                       "USER32.dll": ["MessageBoxW"]})

    def test_reads_a_64_bit_console_image(self):
        f = pe.PeFile(self.image(magic=pe.PE32_PLUS, machine=0x8664, subsystem=3,
                                 imports=(("libstdc++-6.dll", ("_ZdlPv",)),)))
        self.assertTrue(f.is_pe32_plus)
        self.assertEqual((f.machine, f.subsystem), ("amd64", "console"))
        self.assertEqual(f.imports(), {"libstdc++-6.dll": ["_ZdlPv"]})

    def test_rejects_what_is_no_pe_file(self):
        good = self.image()
        for name, data in (("empty", b""), ("text", b"#!/bin/sh\n" * 10), ("cut", good[:0x90]),
                           ("no signature", good[:0x80] + b"XX\0\0" + good[0x84:]),
                           ("bad offset", good[:0x3C] + b"\xff\xff\xff\x00" + good[0x40:])):
            with self.subTest(name):
                with self.assertRaises(pe.PeError):
                    pe.PeFile(data).imports()


if __name__ == "__main__":
    unittest.main()

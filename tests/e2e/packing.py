"""What the end-to-end tests of tovik-pack share: the tool of this build (the
Linux tovik-pack natively, TovikPack.exe under Wine), the Windows programs
built in this source tree to pack, icon files made here, and Debian's
independent readers of the output (python3-pefile, icoutils' wrestool).

The tests run with Debian's /usr/bin/python3 (tests/e2e/CMakeLists.txt), which
scripts/install-deps gives python3-pefile."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

from harness import BUILD_DIR, CONSOLE_PROGRAM, PLATFORM, PROGRAM, SOURCE_DIR, to_windows_path, wine64_command, wine_env

import pefile  # python3-pefile: a missing package is a failure, not a skip (scripts/install-deps installs it)

# The tool of the build under test; empty in a build that has none (win32).
PACK = os.environ.get("TOVIK_PACK", "")
LINUX_PACK = os.path.join(SOURCE_DIR, "build", "linux", "tovik-pack")
WINDOWS_PACK = os.path.join(SOURCE_DIR, "build", "win64", "TovikPack.exe")
LINUX_LAUNCHER = os.path.join(SOURCE_DIR, "build", "linux", "tovik")

RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST, RT_MESSAGETABLE = 3, 10, 14, 16, 24, 11


def windows_programs():
    """{file name: path} of the Windows programs built in this tree (the
    build under test's first), of every machine type there is."""
    found = {}
    for path in (PROGRAM, CONSOLE_PROGRAM):
        if path and path.lower().endswith(".exe") and os.path.isfile(path):
            found[os.path.basename(path)] = path
    for build, names in (("win64", ("TovikWindows64.exe", "TovikConsole64.exe")),
                         ("win32", ("TovikWindows32.exe", "TovikConsole32.exe")),
                         ("arm64", ("TovikWindowsArm64.exe", "TovikConsoleArm64.exe"))):
        for name in names:
            path = os.path.join(SOURCE_DIR, "build", build, name)
            if name not in found and os.path.isfile(path):
                found[name] = path
    return found


class Run:
    def __init__(self, code, stdout, stderr):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr

    @property
    def error_lines(self):
        return [line for line in self.stderr.splitlines() if line.strip()]

    def __repr__(self):
        return "Run(code=%r, stdout=%r, stderr=%r)" % (self.code, self.stdout[-2000:], self.stderr[-2000:])


def pack(args, tool=None, env=None, cwd=None):
    """Runs the tool with the arguments; under Wine, arguments that are
    absolute Linux paths are given as Windows paths."""
    tool = tool or PACK
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    if tool.lower().endswith(".exe"):
        args = [to_windows_path(a) if isinstance(a, str) and a.startswith("/") else a for a in args]
        command = wine64_command() + [tool] + list(args)
        full_env = wine_env(env)
        full_env["WINEDEBUG"] = "-all"
    else:
        command = [tool] + list(args)
    proc = subprocess.run(command, env=full_env, cwd=cwd, capture_output=True, timeout=300)
    return Run(proc.returncode, proc.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
               proc.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))


def shown_path(path, tool=None):
    """A path as the tool names it in its messages."""
    tool = tool or PACK
    return to_windows_path(path) if tool.lower().endswith(".exe") else path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


# ---- icons ------------------------------------------------------------------

def png_image(width, height, payload=b""):
    """A PNG file: signature, IHDR (8-bit RGBA), an IDAT chunk with `payload`
    as stored data, IEND; only its header matters to the tool."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(payload or b"\0")) + \
        chunk(b"IEND", b"")


def bitmap_image(size, bits, seed):
    """An icon bitmap: BITMAPINFOHEADER (height doubled), palette, colour and mask rows."""
    palette = 4 * (1 << bits) if bits <= 8 else 0
    row = ((size * bits + 31) // 32) * 4
    mask_row = ((size + 31) // 32) * 4
    pixels = bytes((seed + i * 7) & 0xFF for i in range(palette + row * size + mask_row * size))
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, 0, 0, 0, 0, 0) + pixels


def ico_file(images):
    """A .ico file of [(width, height, bits, bytes)]."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for width, height, bits, data in images:
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return head + entries + b"".join(i[3] for i in images)


def ico_images(data):
    """[(width, height, bits, bytes)] of a .ico file, read independently of the tool."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), "not an icon file"
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


def wrestool_icon_group(program, group=101):
    """The icon group as wrestool (icoutils) extracts it: a .ico file's bytes."""
    out = subprocess.run(["wrestool", "-x", "-t", "14", "-n", str(group), program], capture_output=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError("wrestool failed: %s" % out.stderr.decode("utf-8", "replace"))
    return out.stdout


def wrestool_list(program):
    """wrestool -l's lines: one per resource."""
    out = subprocess.run(["wrestool", "-l", program], capture_output=True, timeout=60, check=True)
    return out.stdout.decode("utf-8", "replace").splitlines()


# ---- pefile -----------------------------------------------------------------

def pe(path):
    return pefile.PE(path, fast_load=False)


def resources(p):
    """{(type, name, language): bytes}, names as ints or str."""
    found = {}
    if not hasattr(p, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for t in p.DIRECTORY_ENTRY_RESOURCE.entries:
        rtype = t.id if t.id is not None else str(t.name)
        for n in t.directory.entries:
            name = n.id if n.id is not None else str(n.name)
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(rtype, name, lang.id)] = p.get_data(d.OffsetToData, d.Size)
    return found


def version_strings(p):
    strings = {}
    for info in getattr(p, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode("utf-8")] = value.decode("utf-8")
    return strings


def version_tables(p):
    """The string tables' language/code page keys and the Translation values."""
    tables, translations = [], []
    for info in getattr(p, "FileInfo", []):
        for entry in info:
            tables += [t.LangID.decode() for t in getattr(entry, "StringTable", [])]
            for var in getattr(entry, "Var", []):
                translations += list(var.entry.values())
    return tables, translations


class Folder:
    """A temporary folder, removed afterwards."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="tovik-pack-")

    def __call__(self, *parts):
        return os.path.join(self.path, *parts)

    def names(self):
        return sorted(os.listdir(self.path))

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def small_program(plus=True, machine=None):
    """A small Windows program made here, of either format and any machine:
    code, and a resource section with an empty directory as its last section.
    It does not run; it is read, packed and read back."""
    machine = machine if machine is not None else (0x8664 if plus else 0x14C)
    optional_size = (112 if plus else 96) + 16 * 8
    headers = bytearray(0x400)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, 0x80)
    headers[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", headers, 0x84, machine, 2, 0x5EADBEEF, 0, 0, optional_size,
                     0x0022 if plus else 0x0102)
    optional = 0x98
    struct.pack_into("<H", headers, optional, 0x20B if plus else 0x10B)
    struct.pack_into("<I", headers, optional + 8, 0x200)     # initialized data: the resource section
    struct.pack_into("<I", headers, optional + 16, 0x1000)   # entry point
    struct.pack_into("<II", headers, optional + 32, 0x1000, 0x200)
    struct.pack_into("<H", headers, optional + 40, 6)         # operating system version
    struct.pack_into("<H", headers, optional + 48, 6)         # subsystem version
    struct.pack_into("<II", headers, optional + 56, 0x3000, 0x400)
    struct.pack_into("<H", headers, optional + 68, 3)
    if plus:
        struct.pack_into("<QQQQ", headers, optional + 72, 0x100000, 0x1000, 0x100000, 0x1000)
        struct.pack_into("<Q", headers, optional + 24, 0x140000000)
        struct.pack_into("<I", headers, optional + 108, 16)
        directories = optional + 112
    else:
        struct.pack_into("<IIII", headers, optional + 72, 0x100000, 0x1000, 0x100000, 0x1000)
        struct.pack_into("<I", headers, optional + 28, 0x400000)
        struct.pack_into("<I", headers, optional + 92, 16)
        directories = optional + 96
    struct.pack_into("<II", headers, directories + 8 * 2, 0x2000, 16)
    table = optional + optional_size
    headers[table:table + 8] = b".text\0\0\0"
    struct.pack_into("<IIIIIIHHI", headers, table + 8, 0x10, 0x1000, 0x200, 0x400, 0, 0, 0, 0, 0x60000020)
    headers[table + 40:table + 48] = b".rsrc\0\0\0"
    struct.pack_into("<IIIIIIHHI", headers, table + 48, 16, 0x2000, 0x200, 0x600, 0, 0, 0, 0, 0x40000040)
    code = b"\xC3" + bytes(0x1FF)
    rsrc = bytes(0x200)  # an empty root directory
    return bytes(headers) + code + rsrc

"""A small reader of Windows executables (PE/COFF): what the loader reads first.

It reads the headers, the section table, the imported DLL names and the
resource directory, and decodes the three kinds of resource the launcher
carries: icon groups with their icons, the manifest and the version resource.
Only the standard library is used.
"""
import struct

MACHINES = {0x14C: "i386", 0x8664: "amd64", 0xAA64: "arm64"}
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24


class PeError(Exception):
    pass


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        self.machine = MACHINES.get(machine, hex(machine))
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic == 0x10B:
            self.bits = 32
            directories = optional + 96
        elif magic == 0x20B:
            self.bits = 64
            directories = optional + 112
        else:
            raise PeError("unknown optional header %#x" % magic)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("ascii", "replace"), rva, max(vsize, raw_size),
                                  raw_offset, raw_size))

    # ---- addresses ----------------------------------------------------------

    def offset(self, rva):
        for _, start, size, raw_offset, raw_size in self.sections:
            if start <= rva < start + size:
                if rva - start >= raw_size:
                    raise PeError("RVA %#x lies beyond the section's file data" % rva)
                return raw_offset + rva - start
        raise PeError("RVA %#x lies in no section" % rva)

    def read(self, rva, size):
        start = self.offset(rva)
        return self.data[start:start + size]

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    # ---- imports ------------------------------------------------------------

    def imported_dlls(self):
        rva, size = self.directories[1]
        names = []
        if not rva:
            return names
        position = self.offset(rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, position)
            if not (lookup or name_rva or thunks):
                return names
            names.append(self.c_string(name_rva))
            position += 20

    # ---- resources ----------------------------------------------------------

    def resources(self):
        """{(type, name, language): bytes}; names are ints or strings."""
        base, size = self.directories[2]
        found = {}
        if not base:
            return found
        root = self.offset(base)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                if name & 0x80000000:
                    at = root + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                else:
                    key = name
                yield key, target

        for rtype, t in entries(root):
            if not t & 0x80000000:
                raise PeError("resource type entry without a directory")
            for name, n in entries(root + (t & 0x7FFFFFFF)):
                if not n & 0x80000000:
                    raise PeError("resource name entry without a directory")
                for language, leaf in entries(root + (n & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", self.data, root + leaf)
                    found[(rtype, name, language)] = self.read(data_rva, data_size)
        return found

    def resource(self, rtype, name):
        """The data of the first language of one resource, or None."""
        for (t, n, _), data in sorted(self.resources().items(), key=lambda item: str(item[0])):
            if t == rtype and n == name:
                return data
        return None


def icon_group(pe, group_id):
    """[(width, height, bit count, bytes, icon id, header of the icon's image)] of one icon group."""
    data = pe.resource(RT_GROUP_ICON, group_id)
    if data is None:
        return None
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise PeError("not an icon group")
    images = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        image = pe.resource(RT_ICON, icon_id)
        if image is None:
            raise PeError("icon %d of group %d is missing" % (icon_id, group_id))
        images.append({
            "width": width or 256, "height": height or 256, "bits": bits, "size": size, "id": icon_id,
            "image": image, "dib": dib_header(image),
        })
    return images


def dib_header(image):
    """Width, height (of the colour part) and bit count from an icon image's BITMAPINFOHEADER; None for PNG."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        return None
    size, width, double_height, planes, bits = struct.unpack_from("<IiiHH", image, 0)
    if size != 40:
        raise PeError("unexpected bitmap header size %d" % size)
    return {"width": width, "height": double_height // 2, "bits": bits}


def version_info(pe):
    """The fixed part and the strings of the version resource: (fixed dict, {name: text})."""
    data = pe.resource(RT_VERSION, 1)
    if data is None:
        return None

    def align(n):
        return (n + 3) & ~3

    def block(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end_key = at + 6
        while data[end_key:end_key + 2] != b"\0\0":
            end_key += 2
        key = data[at + 6:end_key].decode("utf-16-le")
        value_at = align(end_key + 2)
        value_bytes = value_length * 2 if kind == 1 else value_length
        children_at = align(value_at + value_bytes)
        children = []
        position = children_at
        while position < at + length:
            child = block(position)
            children.append(child)
            position = align(position + child["length"])
        return {"key": key, "length": length, "kind": kind, "value": data[value_at:value_at + value_bytes],
                "children": children}

    top = block(0)
    if top["key"] != "VS_VERSION_INFO":
        raise PeError("not a version resource")
    fixed_values = struct.unpack_from("<13I", top["value"], 0)
    if fixed_values[0] != 0xFEEF04BD:
        raise PeError("version resource without its fixed part")
    fixed = {
        "file_version": (fixed_values[2] >> 16, fixed_values[2] & 0xFFFF, fixed_values[3] >> 16,
                         fixed_values[3] & 0xFFFF),
        "product_version": (fixed_values[4] >> 16, fixed_values[4] & 0xFFFF, fixed_values[5] >> 16,
                            fixed_values[5] & 0xFFFF),
        "file_type": fixed_values[9],
    }
    strings = {}
    for child in top["children"]:
        if child["key"] == "StringFileInfo":
            for table in child["children"]:
                for entry in table["children"]:
                    strings[entry["key"]] = entry["value"].decode("utf-16-le").rstrip("\0")
    return fixed, strings

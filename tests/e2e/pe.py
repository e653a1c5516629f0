"""A small reader of Windows executable (PE) files: the headers, the import
table and the resource directory, with decoders for the three kinds of resource
the launcher carries (icon groups with their icons, the manifest, the
version resource and the event log's message table). Only the standard
library is used."""
import struct

MACHINES = {0x14C: "i386", 0x8664: "amd64", 0xAA64: "arm64"}
SUBSYSTEMS = {1: "native", 2: "gui", 3: "console"}
PE32 = 0x10B
PE32_PLUS = 0x20B

IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_32BIT_MACHINE = 0x0100
IMAGE_FILE_DLL = 0x2000
IMPORT_DIRECTORY = 1
DELAY_IMPORT_DIRECTORY = 13
RESOURCE_DIRECTORY = 2

RT_ICON = 3
RT_GROUP_ICON = 14
RT_MESSAGETABLE = 11
RT_VERSION = 16
RT_MANIFEST = 24


class PeError(Exception):
    pass


class Section:
    def __init__(self, name, virtual_address, virtual_size, raw_offset, raw_size):
        self.name = name
        self.virtual_address = virtual_address
        self.virtual_size = virtual_size
        self.raw_offset = raw_offset
        self.raw_size = raw_size


class PeFile:
    """The parsed headers of one PE file, read whole into memory."""

    def __init__(self, data):
        self.data = data
        if len(data) < 64 or data[:2] != b"MZ":
            raise PeError("no MZ header")
        (pe_offset,) = self._unpack("<I", 0x3C)
        if self.data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise PeError("no PE signature at %#x" % pe_offset)
        coff = pe_offset + 4
        (self.machine_code, section_count, _, _, _, optional_size,
         self.characteristics) = self._unpack("<HHIIIHH", coff)
        optional = coff + 20
        (self.magic,) = self._unpack("<H", optional)
        if self.magic == PE32:
            (self.entry_point,) = self._unpack("<I", optional + 16)
            (self.subsystem_code,) = self._unpack("<H", optional + 68)
            (directory_count,) = self._unpack("<I", optional + 92)
            directories = optional + 96
        elif self.magic == PE32_PLUS:
            (self.entry_point,) = self._unpack("<I", optional + 16)
            (self.subsystem_code,) = self._unpack("<H", optional + 68)
            (directory_count,) = self._unpack("<I", optional + 108)
            directories = optional + 112
        else:
            raise PeError("unknown optional header magic %#x" % self.magic)
        if directories + 8 * directory_count > optional + optional_size:
            raise PeError("data directories run past the optional header")
        self.directories = [self._unpack("<II", directories + 8 * i) for i in range(directory_count)]
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            entry = table + 40 * i
            name = self.data[entry:entry + 8].rstrip(b"\0").decode("latin-1")
            vsize, vaddr, rsize, roffset = self._unpack("<IIII", entry + 8)
            self.sections.append(Section(name, vaddr, vsize, roffset, rsize))

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def _unpack(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise PeError("read of %d bytes at %#x is outside the file" % (size, offset))
        return struct.unpack_from(fmt, self.data, offset)

    @property
    def machine(self):
        return MACHINES.get(self.machine_code, "%#x" % self.machine_code)

    @property
    def subsystem(self):
        return SUBSYSTEMS.get(self.subsystem_code, str(self.subsystem_code))

    @property
    def is_pe32_plus(self):
        return self.magic == PE32_PLUS

    def offset_of(self, rva):
        for s in self.sections:
            if s.virtual_address <= rva < s.virtual_address + max(s.virtual_size, s.raw_size):
                if rva - s.virtual_address >= s.raw_size:
                    raise PeError("RVA %#x lies in the uninitialised part of %s" % (rva, s.name))
                return s.raw_offset + rva - s.virtual_address
        raise PeError("RVA %#x is in no section" % rva)

    def string_at(self, rva, limit=512):
        start = self.offset_of(rva)
        end = self.data.find(b"\0", start, start + limit)
        if end < 0:
            raise PeError("unterminated string at RVA %#x" % rva)
        return self.data[start:end].decode("latin-1")

    def imports(self):
        """{dll name: [imported function names or "#ordinal"]}, in table order."""
        result = {}
        if len(self.directories) <= IMPORT_DIRECTORY:
            return result
        rva, size = self.directories[IMPORT_DIRECTORY]
        if rva == 0:
            return result
        offset = self.offset_of(rva)
        thunk_format, ordinal_flag = ("<Q", 1 << 63) if self.is_pe32_plus else ("<I", 1 << 31)
        thunk_size = struct.calcsize(thunk_format)
        for index in range(4096):
            lookup, _, _, name_rva, address = self._unpack("<IIIII", offset + 20 * index)
            if (lookup, name_rva, address) == (0, 0, 0):
                return result
            names = result.setdefault(self.string_at(name_rva), [])
            thunk = self.offset_of(lookup or address)
            for j in range(65536):
                (value,) = self._unpack(thunk_format, thunk + thunk_size * j)
                if value == 0:
                    break
                if value & ordinal_flag:
                    names.append("#%d" % (value & 0xFFFF))
                else:
                    names.append(self.string_at((value & 0x7FFFFFFF) + 2))
        raise PeError("import table without an end")

    def delay_imports(self):
        if len(self.directories) <= DELAY_IMPORT_DIRECTORY:
            return []
        rva, _ = self.directories[DELAY_IMPORT_DIRECTORY]
        if rva == 0:
            return []
        offset = self.offset_of(rva)
        names = []
        for index in range(4096):
            fields = self._unpack("<8I", offset + 32 * index)
            if not any(fields):
                return names
            names.append(self.string_at(fields[1]))
        raise PeError("delay import table without an end")

    # ---- resources ----------------------------------------------------------

    def resources(self):
        """{(type, name, language): bytes}; names are ints or strings."""
        if len(self.directories) <= RESOURCE_DIRECTORY:
            return {}
        base, size = self.directories[RESOURCE_DIRECTORY]
        found = {}
        if not base:
            return found
        root = self.offset_of(base)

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
                    start = self.offset_of(data_rva)
                    found[(rtype, name, language)] = self.data[start:start + data_size]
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


def message_table(pe):
    """{message id: text} of message table 1, or None."""
    data = pe.resource(RT_MESSAGETABLE, 1)
    if data is None:
        return None
    messages = {}
    blocks = struct.unpack_from("<I", data, 0)[0]
    for b in range(blocks):
        low, high, at = struct.unpack_from("<III", data, 4 + 12 * b)
        for message in range(low, high + 1):
            length, flags = struct.unpack_from("<HH", data, at)
            text = data[at + 4:at + length]
            messages[message] = (text.decode("utf-16-le") if flags & 1 else text.decode("latin-1")).rstrip("\0")
            at += length
    return messages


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

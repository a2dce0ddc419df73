"""The resources of a PE file (an .exe), read from the file itself: its
resource directory's three levels (type, name, language) down to each
entry's bytes. Enough to check what urlcat.exe says about itself."""

import struct


def read_resources(path):
    """{type id: [bytes of each entry]} for the resources of `path`."""
    with open(path, "rb") as exe:
        data = exe.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("%s is not a PE file" % path)
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise ValueError("%s is not PE32+" % path)
    # The data directories follow the PE32+ optional header's 112 bytes;
    # the resources' is the third.
    resource_rva, _ = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    table = optional + optional_size

    def offset_of(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
            if address <= rva < address + max(size, 1):
                return raw + rva - address
        raise ValueError("address %#x is in no section" % rva)

    base = offset_of(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            yield key, target

    found = {}
    for type_id, names in entries(base):
        for _, languages in entries(base + (names & 0x7FFFFFFF)):
            for _, leaf in entries(base + (languages & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                at = offset_of(rva)
                found.setdefault(type_id, []).append(data[at:at + size])
    return found

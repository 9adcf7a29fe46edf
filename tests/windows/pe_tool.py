#!/usr/bin/env python3
"""What a Windows executable carries, read from its PE headers: the DLLs it
imports, its subsystem, and its resources (icons, the manifest, the version).

Usage: pe_tool.py EXE  -> one JSON object on standard output.
"""
import json
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise SystemExit("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        if magic != 0x20B:
            raise SystemExit("not a 64-bit executable")
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            s = optional + optional_size + 40 * i
            vsize, vaddr, rsize, raddr = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((vaddr, max(vsize, rsize), raddr))

    def offset(self, rva):
        for vaddr, size, raddr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise SystemExit(f"address {rva:#x} in no section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, _ = self.directories[1]
        names, at = [], self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if entry[3] == 0:
                return names
            names.append(self.cstring(entry[3]))
            at += 20

    def resources(self):
        """{type: [(id, bytes)]} of the resource tree, first language of each."""
        root_rva, _ = self.directories[2]
        root = self.offset(root_rva)

        def entries(table):
            named, ids = struct.unpack_from("<HH", self.data, table + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, table + 16 + 8 * i)
                yield name, target

        found = {}
        for kind, sub in entries(root):
            for name, leaf_dir in entries(root + (sub & 0x7FFFFFFF)):
                _, leaf = next(entries(root + (leaf_dir & 0x7FFFFFFF)))
                rva, size = struct.unpack_from("<II", self.data, root + leaf)
                start = self.offset(rva)
                found.setdefault(kind, []).append((name, self.data[start:start + size]))
        return found


def version_of(block):
    """FILEVERSION of a VS_VERSIONINFO block, as a.b.c.d."""
    at = block.index(struct.pack("<I", 0xFEEF04BD))
    ms, ls = struct.unpack_from("<II", block, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main(argv):
    with open(argv[1], "rb") as f:
        pe = Pe(f.read())
    res = pe.resources()
    groups = res.get(RT_GROUP_ICON, [])
    sizes = []
    for _, group in groups:
        count = struct.unpack_from("<H", group, 4)[0]
        sizes += [group[6 + 14 * i] or 256 for i in range(count)]
    manifest = res.get(RT_MANIFEST, [(0, b"")])[0][1].decode("utf-8", "replace")
    versions = res.get(RT_VERSION, [])
    print(json.dumps({
        "subsystem": {2: "gui", 3: "console"}.get(pe.subsystem, pe.subsystem),
        "imports": pe.imports(),
        "icon_sizes": sorted(sizes),
        "icons": len(res.get(RT_ICON, [])),
        "manifest": manifest,
        "version": version_of(versions[0][1]) if versions else None,
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

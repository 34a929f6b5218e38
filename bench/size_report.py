#!/usr/bin/env python3
"""What takes the space in a linked Windows program, and whether the shipped program keeps to its
budget. Reads the GNU ld map (-Wl,-Map) and sums the input sections that land in the file (code,
read-only data, data, unwind tables) by where they come from: OpenSSL's libcrypto and libssl,
libcurl, our qm_core, the C++ and C runtimes, the resources, the rest; and names the largest
single input files and sections.

    size_report.py MAP [--json]
    size_report.py --budget PROGRAM MAP

With --budget it compares the size of the file PROGRAM with BUDGET_BYTES and prints the report:
exit code 0 within the budget, 1 over it (the size test of the Windows build).
"""

import json
import os
import re
import sys

# The most the shipped QuillmereInstaller.exe may weigh, as built and signed, in bytes: kept here
# only (the size test and the benchmarks read it). 2,048,000 bytes until 2026-12-14, then 64 KiB
# more for the download the user can watch, the mirrors and the events journal (docs/weight.md).
BUDGET_BYTES = 2_113_536

# Output sections that take room in the file (.bss takes none; .reloc, .idata and the signature
# are the linker's and the signer's, and are counted from the file itself by the caller).
FILE_SECTIONS = (".text", ".rdata", ".data", ".eh_frame", ".rsrc", ".pdata", ".xdata", ".tls",
                 ".CRT")
INPUT = re.compile(r"^ (\.[\w.$]+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def origin(path):
    """The group an input file belongs to."""
    name = path.rsplit("/", 1)[-1]
    if ".ltrans" in name:
        # Code that the link compiled from link-time optimized objects: only OpenSSL and libcurl
        # are built so, and the partitions mix the two.
        return "OpenSSL and libcurl (link-time optimized)"
    archive = re.match(r"(lib[\w+-]+)\.a\(", name)
    if archive:
        library = archive.group(1)
        if library in ("libcrypto", "libssl", "libcurl", "libqm_core"):
            return {"libqm_core": "our code (qm_core)"}.get(library, library)
        if library in ("libstdc++", "libsupc++"):
            return "C++ runtime (libstdc++)"
        if library.startswith(("libmingw", "libmsvcrt", "libgcc", "libwinpthread", "libmoldname",
                               "libucrt")):
            return "C runtime, libgcc, winpthreads"
        return "Windows import libraries"
    if name.endswith(".res"):
        return "resources"
    if "WinMain" in name:
        return "our code (qm_core)"
    return "C runtime, libgcc, winpthreads"


def read_map(path):
    """{group: {output section: bytes}} of the map at `path`."""
    sizes = {}
    for source, _, output, size in input_sections(path):
        group = origin(source)
        sizes.setdefault(group, {}).setdefault(output, 0)
        sizes[group][output] += size
    return sizes


def input_sections(path):
    """(input file, input section, output section, bytes) of each input section of the map at
    `path` that takes room in the file."""
    section = None
    pending = None
    with open(path, errors="replace") as lines:
        in_map = False
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("Linker script and memory map"):
                in_map = True
                continue
            if not in_map:
                continue
            top = re.match(r"^(\.[\w.$]+)\s+0x[0-9a-f]+", line)
            if top:
                section = top.group(1)
                continue
            name_only = re.match(r"^ (\.[\w.$]+)\s*$", line)
            if name_only:
                pending = name_only.group(1)
                continue
            match = INPUT.match(line)
            if match and section in FILE_SECTIONS:
                size = int(match.group(3), 16)
                source = match.group(4)
                if size and not source.startswith("*") and (match.group(1) or pending):
                    yield source, match.group(1) or pending, section, size
            pending = None


def short_name(source):
    """An input file without its folders: "libcrypto.a(libcrypto-lib-obj_dat.o)"."""
    return source.rsplit("/", 1)[-1]


def largest(path, count=10):
    """The `count` largest input files and input sections of the map at `path`, as lines."""
    files, sections = {}, []
    for source, name, _, size in input_sections(path):
        files[short_name(source)] = files.get(short_name(source), 0) + size
        sections.append((size, name, short_name(source)))
    lines = ["largest input files:"]
    lines += ["  %6d KiB  %s" % (size // 1024, name) for name, size in
              sorted(files.items(), key=lambda item: -item[1])[:count]]
    lines.append("largest input sections:")
    lines += ["  %6d KiB  %s  (%s)" % (size // 1024, name, source) for size, name, source in
              sorted(sections, reverse=True)[:count]]
    return lines


def report(path):
    """The lines of the report of the map at `path`: the groups, then the largest parts."""
    sizes = read_map(path)
    total = sum(sum(s.values()) for s in sizes.values())
    lines = []
    for group, sections in sorted(sizes.items(), key=lambda item: -sum(item[1].values())):
        size = sum(sections.values())
        detail = ", ".join("%s %d KiB" % (name, value // 1024)
                           for name, value in sorted(sections.items(), key=lambda i: -i[1])
                           if value >= 1024)
        lines.append("%-42s %6d KiB %5.1f %%  (%s)" % (group, size // 1024,
                                                       100.0 * size / total, detail))
    return lines + largest(path)


def check_budget(program, map_path):
    """Prints the size of `program` against BUDGET_BYTES and the report of its map; True when it
    keeps to the budget."""
    size = os.path.getsize(program)
    within = size <= BUDGET_BYTES
    print("%s: %d bytes, budget %d bytes: %s by %d bytes" % (
        os.path.basename(program), size, BUDGET_BYTES, "within it" if within else "OVER it",
        abs(BUDGET_BYTES - size)))
    print("\n".join(report(map_path)))
    return within


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--budget":
        sys.exit(0 if check_budget(sys.argv[2], sys.argv[3]) else 1)
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if "--json" in sys.argv:
        print(json.dumps(read_map(sys.argv[1]), indent=1, sort_keys=True))
        return
    print("\n".join(report(sys.argv[1])))


if __name__ == "__main__":
    main()

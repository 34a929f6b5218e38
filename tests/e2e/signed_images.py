"""Small Windows executables for the tagging tests, made here and signed with osslsigncode and the
build's development PKI (QM_BUILD_DIR/pki): the same inputs on both builds."""

import os
import struct
import subprocess

import harness

PKI = os.path.join(harness.BUILD_DIR, "pki")
CA = os.path.join(PKI, "ca.crt.pem")


def minimal_image(x64=False):
    """A PE32 (or, with `x64`, a PE32+ x64) console program of one section that returns at once."""
    optional_size = 240 if x64 else 224
    image = bytearray(0x400)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 60, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, 0x84, 0x8664 if x64 else 0x014C, 1, 0, 0, 0,
                     optional_size, 0x0022 if x64 else 0x0102)
    optional = 0x98
    if x64:
        struct.pack_into("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", image, optional, 0x20B, 14, 0, 0x200,
                         0, 0, 0x1000, 0x1000, 0x140000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                         0x2000, 0x200, 0, 3, 0x8160, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", image, optional, 0x10B, 14, 0, 0x200,
                         0, 0, 0x1000, 0x1000, 0x2000, 0x400000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0,
                         0, 0x2000, 0x200, 0, 3, 0x8140, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    section = optional + optional_size
    struct.pack_into("<8sIIIIIIHHI", image, section, b".text", 1, 0x1000, 0x200, 0x200, 0, 0,
                     0, 0, 0x60000020)
    image[0x200] = 0xC3
    return bytes(image)


def sign(source, target):
    """Signs the file `source` as `target` with the development code-signing certificate."""
    subprocess.run(["osslsigncode", "sign", "-h", "sha256",
                    "-certs", os.path.join(PKI, "codesign.crt.pem"),
                    "-key", os.path.join(PKI, "codesign.private.pem"),
                    "-n", "Quillmere Installer", "-in", source, "-out", target],
                   check=True, capture_output=True)


def verify(path):
    """(passed, output) of osslsigncode verify against the development CA."""
    out = subprocess.run(["osslsigncode", "verify", "-CAfile", CA, "-in", path],
                         capture_output=True, text=True, errors="replace")
    return out.returncode == 0, out.stdout + out.stderr


def strict_padding_problems(data):
    """What a strict check of the certificate table finds wrong in the signed PE file `data`
    (bytes), as a list of sentences; empty when the table holds one entry whose length agrees
    with the table's size (alone or rounded up to 8 bytes) and nothing but zero bytes follows the
    PKCS#7 data, as long as its DER length says, up to the table's end."""
    pe = struct.unpack_from("<I", data, 60)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directory = pe + 24 + (144 if magic == 0x20B else 128)
    offset, size = struct.unpack_from("<II", data, directory)
    if offset == 0 or size < 8 or offset + size > len(data):
        return ["no certificate table inside the file"]
    length = struct.unpack_from("<I", data, offset)[0]
    problems = []
    if length != size and (length + 7) // 8 * 8 != size:
        problems.append("the entry's length %d disagrees with the table's size %d" % (length, size))
    der = offset + 8
    if data[der] != 0x30 or der + 2 > offset + size:
        return problems + ["the entry holds no DER SEQUENCE"]
    header, count = 2, data[der + 1]
    if count & 0x80:
        header += count & 0x7F
        count = int.from_bytes(data[der + 2:der + header], "big")
    end = der + header + count
    if end > offset + min(length, size):
        return problems + ["the PKCS#7 data runs past its entry"]
    nonzero = [at for at in range(end, offset + size) if data[at] != 0]
    if nonzero:
        problems.append("%d non-zero bytes follow the PKCS#7 data, the first at offset %d"
                        % (len(nonzero), nonzero[0]))
    return problems

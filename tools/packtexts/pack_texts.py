#!/usr/bin/env python3
"""Packs the installer's texts (src/ui/texts/<language tag>.txt) into the C++ source that the
program carries them in, LZ77-compressed: some 35 KB of texts in 29 languages take about 40 % of
that, and the unpacker is a few dozen bytes of code (src/ui/MessageTexts.cpp).

    pack_texts.py TEXTS_FOLDER OUTPUT.cpp

Each text file holds one line per MessageKey, "Key=Text", UTF-8, "\\n" for a line break inside a
text; lines that begin with "#" and empty lines are left out. A text that holds a number has one
line per plural form of its language, "Key.form=Text" (the forms of CLDR's cardinal rules for
whole numbers: PLURAL_FORMS below, which src/ui/PluralRules.cpp follows). Every language must have
exactly the keys of en-gb.txt, each once, and for a plural key exactly its own forms, or the build
stops: no language may lack a text.

The unpacked stream begins with the keys, each followed by a zero byte, and one more zero byte
(a key is written once, not once per language); then for each language in the order of their file
names: the tag, a zero byte, then for each text the byte of its key (its place among the keys plus
one), the text and a zero byte, and after the last text one more zero byte. The packed stream is a sequence of tokens: a byte B below 0x80 is followed by B + 1
bytes copied as they stand; a byte B from 0x80 on copies (B - 0x80) + 3 bytes from the unpacked
stream so far, starting D bytes back, D being the two bytes that follow (little-endian, 1 or
more)."""

import os
import sys

# The plural forms each language's rules give whole numbers (CLDR cardinal rules).
PLURAL_FORMS = {
    "ar-ae": ["zero", "one", "two", "few", "many", "other"],
    "he-il": ["one", "two", "other"],
    "ru-ru": ["one", "few", "many"], "pl-pl": ["one", "few", "many"],
    "cs-cz": ["one", "few", "other"], "sk-sk": ["one", "few", "other"],
    "hr-hr": ["one", "few", "other"], "sr-latn": ["one", "few", "other"],
    "ro-ro": ["one", "few", "other"],
    "ja-jp": ["other"], "zh-tw": ["other"],
}
DEFAULT_FORMS = ["one", "other"]
FORMS = {"zero", "one", "two", "few", "many", "other"}

MIN_MATCH = 3
MAX_MATCH = 0x7F + MIN_MATCH
MAX_LITERALS = 0x80
MAX_DISTANCE = 0xFFFF


def read_language(path):
    """[(key, text)] of one text file, in its order; raises ValueError for a malformed line."""
    entries = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, sep, text = line.partition("=")
            base, dot, form = key.partition(".")
            if (not sep or not base.isalpha() or not base.isascii() or "\0" in text
                    or (dot and form not in FORMS)):
                raise ValueError("%s:%d: not a line of the form Key=Text" % (path, number))
            entries.append((key, text.replace("\\n", "\n")))
    return entries


def shape(tag, entries):
    """{base key: sorted plural forms, or None for a plain key} of a language's entries; raises
    ValueError for a key given twice."""
    keys = [key for key, _ in entries]
    if len(set(keys)) != len(keys):
        raise ValueError("%s: a key is given twice" % tag)
    shaped = {}
    for key in keys:
        base, _, form = key.partition(".")
        if form:
            shaped.setdefault(base, []).append(form)
        elif base in shaped:
            raise ValueError("%s: %s is both plain and plural" % (tag, base))
        else:
            shaped[base] = None
    return {base: sorted(forms) if forms else None for base, forms in shaped.items()}


def read_texts(folder):
    """{tag: [(key, text)]} of every text file in `folder`, checked against en-gb's keys and each
    language's plural forms."""
    languages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt"):
            languages[name[:-4]] = read_language(os.path.join(folder, name))
    reference = shape("en-gb", languages["en-gb"])
    for tag, entries in languages.items():
        shaped = shape(tag, entries)
        if sorted(shaped) != sorted(reference):
            raise ValueError("%s: the keys differ from en-gb's (missing %s, not in en-gb %s)"
                             % (tag, sorted(set(reference) - set(shaped)),
                                sorted(set(shaped) - set(reference))))
        forms = sorted(PLURAL_FORMS.get(tag, DEFAULT_FORMS))
        for base, given in shaped.items():
            if (reference[base] is None) != (given is None) or (given and given != forms):
                raise ValueError("%s: %s needs the plural forms %s, not %s"
                                 % (tag, base, forms, given))
    return languages


def stream(languages):
    """The unpacked stream of `languages` (bytes)."""
    keys = sorted({key for entries in languages.values() for key, _ in entries})
    if len(keys) > 255:
        raise ValueError("more than 255 keys")
    out = bytearray(b"".join(key.encode() + b"\0" for key in keys) + b"\0")
    for tag, entries in languages.items():
        out += tag.encode() + b"\0"
        for key, text in entries:
            out += bytes([keys.index(key) + 1]) + text.encode("utf-8") + b"\0"
        out += b"\0"
    return bytes(out)


def longest_match(data, at, candidates):
    """(length, distance) of the longest earlier copy of the bytes at `at` among `candidates`."""
    best, distance = 0, 0
    for start in reversed(candidates):
        if at - start > MAX_DISTANCE:
            break
        length = 0
        while (length < MAX_MATCH and at + length < len(data)
               and data[start + length] == data[at + length]):
            length += 1
        if length > best:
            best, distance = length, at - start
            if length == MAX_MATCH:
                break
    return best, distance


def pack(data):
    """The packed tokens of `data` (greedy LZ77 over three-byte hash chains)."""
    out = bytearray()
    literals = bytearray()
    chains = {}

    def flush():
        while literals:
            run = literals[:MAX_LITERALS]
            out.append(len(run) - 1)
            out.extend(run)
            del literals[:MAX_LITERALS]

    at = 0
    while at < len(data):
        key = data[at:at + MIN_MATCH]
        length, distance = longest_match(data, at, chains.get(key, []))
        if length >= MIN_MATCH:
            flush()
            out.append(0x80 + length - MIN_MATCH)
            out += distance.to_bytes(2, "little")
            step = length
        else:
            literals.append(data[at])
            step = 1
        for position in range(at, at + step):
            chains.setdefault(data[position:position + MIN_MATCH], []).append(position)
        at += step
    flush()
    return bytes(out)


def unpack(packed):
    """The stream that `packed` unpacks to (the check of pack's output)."""
    out = bytearray()
    at = 0
    while at < len(packed):
        token = packed[at]
        if token < 0x80:
            out += packed[at + 1:at + 2 + token]
            at += 2 + token
        else:
            distance = int.from_bytes(packed[at + 1:at + 3], "little")
            for _ in range(token - 0x80 + MIN_MATCH):
                out.append(out[-distance])
            at += 3
    return bytes(out)


def source(packed, size, count):
    """The C++ source that carries `packed`, unpacking to `size` bytes of `count` languages."""
    rows = [", ".join("0x%02x" % byte for byte in packed[i:i + 16])
            for i in range(0, len(packed), 16)]
    return ("// Generated by tools/packtexts/pack_texts.py from src/ui/texts: edit those files.\n"
            "#include \"ui/MessageTexts.h\"\n\n"
            "const unsigned char kPackedTexts[] = {\n    " + ",\n    ".join(rows) + "};\n"
            "const std::size_t kPackedTextsBytes = sizeof kPackedTexts;\n"
            "const std::size_t kUnpackedTextsBytes = %d;\n"
            "const std::size_t kPackedLanguageCount = %d;\n" % (size, count))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        languages = read_texts(sys.argv[1])
    except (ValueError, KeyError) as error:
        sys.exit("pack_texts: %s" % error)
    try:
        data = stream(languages)
    except ValueError as error:
        sys.exit("pack_texts: %s" % error)
    packed = pack(data)
    if unpack(packed) != data:
        sys.exit("pack_texts: the packed texts do not unpack to the texts")
    text = source(packed, len(data), len(languages))
    # Written only when it changes, so that an unchanged text costs no compile.
    try:
        with open(sys.argv[2], encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()

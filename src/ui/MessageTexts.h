// The installer's texts in every language, as data: written one file per language tag in
// src/ui/texts ("Key=Text" lines, UTF-8), packed into the program by tools/packtexts at build
// time (LZ77: the texts of 29 languages take some 40 % of their size) and unpacked once when the
// localization starts. In RemoteVersionInfoValidationError the label of the support link is
// written between "<a>" and "</a>"; the table's builder puts the support page's address into the
// "<a>".
#pragma once

#include <cstddef>
#include <string>

// The packed texts (generated from src/ui/texts): kPackedTextsBytes bytes that unpack to
// kUnpackedTextsBytes bytes of kPackedLanguageCount languages.
extern const unsigned char kPackedTexts[];
extern const std::size_t kPackedTextsBytes;
extern const std::size_t kUnpackedTextsBytes;
extern const std::size_t kPackedLanguageCount;

// Unpacks `packedBytes` bytes at `packed` (tokens: a byte B below 0x80 and B + 1 bytes as they
// stand; a byte B from 0x80 on and two little-endian bytes D: (B - 0x80) + 3 bytes copied from D
// bytes back) into exactly `unpackedBytes` bytes. Empty when the tokens run short, reach back
// before the start or make another length: packed data is never trusted to be well formed.
std::string unpackTexts(const unsigned char* packed, std::size_t packedBytes,
                        std::size_t unpackedBytes);

// What forEachText calls with each text: the language tag, the MessageKey and the text (UTF-8,
// zero-terminated, valid until the stream goes), and the caller's `context`.
using TextVisitor = void (*)(const char* tag, const char* key, const char* text, void* context);

// Calls `visit` for each text of an unpacked stream (the keys, each with a zero byte after it, and
// a zero byte; then for each language: its tag and a zero byte, then each text as the byte of its
// key (its place among the keys plus one), the text and a zero byte, then a zero byte). Returns the
// number of languages; stops at the first malformed part (a key byte that names no key, a stream
// that does not end with a language's end).
std::size_t forEachText(const std::string& unpacked, TextVisitor visit, void* context);

// The SHA-256 digest of bytes in memory, as the text a document may carry it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-256 digest of the `size` bytes at `data` as 64 lowercase hexadecimal digits; empty
// when the library cannot compute it. Reads only the bytes given; keeps nothing.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);

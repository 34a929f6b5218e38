// Base64 decoding of the credentials' text resources (the protected key's pass phrase).
#pragma once

#include <string>

// Decodes standard Base64 (letters, digits, "+", "/"). Stops at the first "=" or at the first
// character outside the alphabet; each complete group of four characters gives three bytes, a
// last group of two or three characters one or two bytes (a last single character none).
std::string base64Decode(const std::string& text);

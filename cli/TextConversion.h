// Decoded payload bytes into text for a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velane::cli {

bool IsValidUtf8(const std::string& bytes);

// Converts with iconv; nullopt when the bytes are not valid in that encoding.
std::optional<std::string> ConvertToUtf8(const std::string& bytes, const char* fromEncoding);

std::string Latin1ToUtf8(const std::string& bytes);

// The payload as UTF-8: an ECI of 26 means UTF-8, of 20 Shift JIS, of 3 (or 1)
// ISO-8859-1; without an ECI, valid UTF-8 passes unchanged, then valid Shift JIS
// is converted from Shift JIS (Kanji mode gives Shift JIS pairs), and anything
// else is read as ISO-8859-1.
std::string PayloadToUtf8(const std::string& bytes, const std::vector<std::int32_t>& eci);

// The component's messages are stored in code page 932.
std::string Cp932ToUtf8(const std::string& bytes);

} // namespace velane::cli

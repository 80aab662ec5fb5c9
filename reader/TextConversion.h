// Payload bytes into UTF-8: the character sets an ECI designator names, and a
// guess for bytes that come without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velane {

// One assignment of the AIM ECI list: its designator and the character set, by
// the name iconv knows it. Binary: 8-bit data that no character set describes.
struct TECIAssignment {
	std::int32_t Designator = 0;
	const char* Charset = "";
	bool Binary = false;
};

// Every assignment the library converts from, in designator order.
const std::vector<TECIAssignment>& ECIAssignments();
// nullptr for a designator that names no character set known here.
const TECIAssignment* ECIAssignmentOf(std::int32_t designator);

bool IsValidUtf8(std::string_view bytes);

// Converts with iconv; nullopt when the character set is unknown or the bytes are not valid in it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* charset);
// The same, but a sequence that is not valid in the character set becomes U+FFFD
// and the conversion goes on after it; nullopt only for an unknown character set.
std::optional<std::string> ConvertToUtf8Replacing(std::string_view bytes, const char* charset);

// Each byte as the code point of its value: nothing lost, every byte recoverable.
std::string Latin1ToUtf8(std::string_view bytes);

// The component's messages are stored in code page 932.
std::string Cp932ToUtf8(std::string_view bytes);

enum class TGuessedCharset { Utf8, ShiftJis, Latin1 };

// What bytes without an ECI most likely are, all pieces of a payload judged
// together: valid UTF-8 (a byte order mark at the start allowed) is UTF-8;
// otherwise ISO-8859-1, unless every piece reads as Shift JIS with double-byte
// characters (or doubleByteElsewhere: Kanji segments beside them) and no stray
// half-width katakana, the way accented Latin-1 letters read in Shift JIS.
TGuessedCharset GuessCharset(const std::vector<std::string_view>& pieces, bool doubleByteElsewhere = false);

// Bytes of that guess into UTF-8 (a leading byte order mark of UTF-8 dropped when atStart).
std::string GuessedToUtf8(std::string_view bytes, TGuessedCharset charset, bool atStart);

} // namespace velane

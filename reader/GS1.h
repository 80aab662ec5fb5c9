// GS1 element strings as a QR Code symbol carries them: the field separator in
// alphanumeric data, the application indicator of FNC1 in the second position,
// and the human-readable form with the application identifiers in parentheses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velane {

// The separator between a variable-length field and the next application identifier.
inline constexpr char GS1Separator = '\x1D';

// Alphanumeric data under FNC1: "%" is the separator, "%%" a literal "%".
std::string GS1Alphanumeric(std::string_view characters);

// The application indicator of FNC1 in the second position as it starts the
// text: two digits for 0 to 99, the letter whose ASCII code plus 100 it is for
// a-z and A-Z; other values, which no encoder writes, as their three digits.
std::string ApplicationIndicatorText(std::int32_t value);

// "(01)09501101530003(10)ABC12" for the element string "0109501101530003" GS
// "10ABC12"; nullopt when the text is no element string of known application
// identifiers (a field cut short, a digit missing where an identifier starts).
std::optional<std::string> GS1HumanReadable(std::string_view elementString);

} // namespace velane

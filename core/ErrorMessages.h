// Every error code's messages in one place: the English text that hosts show,
// and the component's own message (stored in code page 932) in UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velane {

struct TErrorMessage {
	std::int32_t Code = 0;
	std::string_view English;
	// Empty for the codes the component never sets.
	std::string_view ComponentUtf8;
};

// Codes 1 to 7 in order: the component's 1 to 5, the reader's 6 and 7.
extern const std::array<TErrorMessage, 7> ErrorMessages;

// The English message of a code: empty for 0, "unknown error" for a code without one.
std::string_view EnglishErrorOf(std::int32_t code) noexcept;
// The component's message in UTF-8; empty where it has none.
std::string_view ComponentErrorOf(std::int32_t code) noexcept;

} // namespace velane

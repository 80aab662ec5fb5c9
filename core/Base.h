// The root of the pipeline's class chain: the version of the system and the
// error code of the last decode.
#pragma once

#include <cstdint>
#include <string>

namespace velane {

class TBase {
public:
	TBase() = default;

	// "Normal Terminate" for code 0, otherwise the code's message (empty for 6 to 10).
	std::string GetErrorMessage() const;
	// Stores codes 0 to 10; any other value leaves the previous code.
	void SetErrorCode(std::int32_t code) noexcept;

	std::int32_t MajorVersion = 3;
	std::int32_t MinorVersion = 0;
	std::int32_t ErrorCode = 0;
};

} // namespace velane

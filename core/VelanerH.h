// Types shared by every stage: the planes and arrays in which images, module
// matrices, codewords and bit strings travel, the module kinds, the records of
// finder detection, the error messages and the level letters.
#pragma once

#include "platform/DynArray.h"
#include "platform/Plane.h"
#include "platform/Point.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velane {

using TPlaneInteger = TPlane<std::int32_t>;
using TPlaneBoolean = TPlane<bool>;
using TPlanePoint = TPlane<TPoint>;
using TPoints = TDynArray<TPoint>;

enum TMODULE_TYPE : std::uint8_t {
	_DATA_ = 0,
	_CENTER_ = 1,
	_ADJUST_ = 2,
	_FRAME_ = 3,
};

struct TLine {
	bool Available = false;
	std::int32_t Count = 0;
	TPoint StartPoint;
	TPoint EndPoint;
};

struct TCenterDot {
	std::int32_t Weight = 0;
	TPoint Center;
};

// The messages of error codes 1 to 10, stored in code page 932 as handed to the
// host. Entry c - 1 belongs to code c; codes 6 to 10 have no message.
extern const std::array<std::string_view, 10> ErrorText;

// The text of error code c (1 to 10); empty for any other code.
std::string ErrorTextOf(std::int32_t code);

extern const std::array<std::string_view, 4> ErrorCollectionLevelStr;

} // namespace velane

// Maps points of an image the host made from the caller's back to the caller's.
#pragma once

#include "platform/Point.h"
#include "reader/Rectify.h"

#include <cstdint>
#include <optional>

namespace velane::reader {

struct TTransform {
	std::int32_t down = 1;
	std::int32_t up = 1;
	bool mirrored = false;
	std::int32_t width = 0;  // of the attempted image, for mirroring
	std::int32_t margin = 0; // of a white frame around the caller's image
	std::optional<THomography> redrawn;

	// The attempted image has the caller's geometry.
	bool Identity() const { return !redrawn && !mirrored && down == 1 && up == 1 && margin == 0; }

	// A point far off the image, or one a redrawing map sends nowhere, comes back at 0.
	TPoint Back(TPoint p) const;
};

} // namespace velane::reader

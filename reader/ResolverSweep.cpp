#include "reader/ResolverSweep.h"

#include <algorithm>

namespace velane::reader {

namespace {

// Grey levels added to the caller's resolver, nearest first.
constexpr std::int32_t ResolverSteps[] = {-25, 25, -50, 50};

} // namespace

bool ReadWithOtherResolvers(TSearch& search, TSearchImages& images)
{
	const std::int32_t asked = search.Options().resolver;
	for (std::int32_t delta : ResolverSteps) {
		const std::int32_t r = std::clamp(asked + delta, -128, 128);
		if (r == asked)
			continue;
		TAttempt attempt;
		attempt.resolver = r;
		if (search.TryImage(images.Pixels(), TTransform{}, attempt))
			return true;
	}
	return false;
}

} // namespace velane::reader

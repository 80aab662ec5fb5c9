#include "reader/Inversion.h"

#include "reader/ImageOps.h"

namespace velane::reader {

bool ReadInverted(TSearch& search, TSearchImages& images)
{
	const TPlaneGrey inverted = InvertedGrey(images.Pixels());
	TAttempt attempt;
	attempt.source = TSource::Inverted;
	if (search.TryImage(inverted, TTransform{}, attempt))
		return true;
	attempt.adaptive = true;
	return search.TryImage(AdaptiveBinarised(inverted, images.Radius()), TTransform{}, attempt);
}

} // namespace velane::reader

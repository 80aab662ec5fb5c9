/*
 * Hands the search an inverted grey plane, then a local binarisation of that same plane if the
 * first attempt fails.
 */
#include "reader/Inversion.h"

#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"

namespace velane::reader {

bool ReadInverted(TSearch& search, TSearchImages& images)
{
	// Declared at function level because the second attempt still reads the inverted plane.
	const TCharge copy(PlaneBytes(images.Width(), images.Height(), 1), "the inverted copy");
	const TPlaneGrey inverted = InvertedGrey(images.Pixels());
	TAttempt attempt;
	attempt.source = TSource::Inverted;
	if (search.TryImage(inverted, TTransform{}, attempt))
		return true;
	attempt.adaptive = true;
	const TCharge binarised = ChargeLocalBinarisation(images.Width(), images.Height());
	return search.TryImage(AdaptiveBinarised(inverted, images.Radius()), TTransform{}, attempt);
}

} // namespace velane::reader

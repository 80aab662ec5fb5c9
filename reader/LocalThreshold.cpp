/*
 * Makes one attempt on the adaptive plane from images, with the corner sweep Now.
 */
#include "reader/LocalThreshold.h"

namespace velane::reader {

bool ReadLocallyBinarised(TSearch& search, TSearchImages& images)
{
	TAttempt attempt;
	attempt.adaptive = true;
	return search.TryImage(images.Adaptive(), TTransform{}, attempt, TCornerSweep::Now);
}

} // namespace velane::reader

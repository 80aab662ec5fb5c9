/*
 * Tries the mirrored grey plane, then the mirrored adaptive plane, passing a transform that
 * records the flip and the image width.
 */
#include "reader/Mirroring.h"

#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"

namespace velane::reader {

bool ReadMirrored(TSearch& search, TSearchImages& images)
{
	TTransform mirror;
	mirror.mirrored = true;
	mirror.width = images.Width();
	TAttempt attempt;
	attempt.source = TSource::Mirrored;
	const std::int64_t copyBytes = PlaneBytes(images.Width(), images.Height(), 1);
	{
		// The block ends the first copy's charge before the second is taken, so the two never add
		// up.
		const TPlaneGrey& grey = images.Grey();
		const TCharge copy(copyBytes, "the mirrored copy");
		if (search.TryImage(MirroredLeftRight(grey), mirror, attempt))
			return true;
	}
	attempt.adaptive = true;
	const TPlaneGrey& adaptive = images.Adaptive();
	const TCharge copy(copyBytes, "the mirrored copy");
	return search.TryImage(MirroredLeftRight(adaptive), mirror, attempt);
}

} // namespace velane::reader

#include "reader/Mirroring.h"

#include "reader/ImageOps.h"

namespace velane::reader {

bool ReadMirrored(TSearch& search, TSearchImages& images)
{
	TTransform mirror;
	mirror.mirrored = true;
	mirror.width = images.Width();
	TAttempt attempt;
	attempt.source = TSource::Mirrored;
	if (search.TryImage(MirroredLeftRight(images.Grey()), mirror, attempt))
		return true;
	attempt.adaptive = true;
	return search.TryImage(MirroredLeftRight(images.Adaptive()), mirror, attempt);
}

} // namespace velane::reader

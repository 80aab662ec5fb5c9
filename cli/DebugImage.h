// A picture of one decode attempt, so that a person sees at a glance why an
// image failed: the binarised image, the finder run hits, the three finder
// centres in their order, the four corners with their quadrilateral, and every
// sampled module centre marked dark or light.
#pragma once

#include "component/Velane.h"
#include "platform/Bitmap.h"

namespace velane::cli {

// Drawn from the component's state after its last decode.
TBitmap DrawDebugImage(const TVelane& velane);

} // namespace velane::cli

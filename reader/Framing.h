// A symbol without its quiet zone, or cut by the border: the image framed in white,
// as it is and binarised locally.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadFramed(TSearch& search, TSearchImages& images);

} // namespace velane::reader

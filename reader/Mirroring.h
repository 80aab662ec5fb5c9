// A symbol seen from behind (or drawn mirrored): the image mirrored left to
// right, as it is and binarised locally.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadMirrored(TSearch& search, TSearchImages& images);

} // namespace velane::reader

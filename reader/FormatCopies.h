// The second format copy of the component's own failures, corrected in full: where the
// copies decode otherwise it costs a decode and a correction more and seldom reads, so it
// waits until the reader's own detection has had its turn.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadWithSecondFormatCopies(TSearch& search, TSearchImages& images);

} // namespace velane::reader

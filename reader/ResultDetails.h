// What a result carries beyond the bytes, made from what the decode recorded:
// the text, the content kind, the symbology identifier, the structured append
// counts, the messages of its error code and the orientation of the symbol.
#pragma once

#include "reader/ReadQRCode.h"

#include <cstdint>

namespace velane {

// The header's fields, and the index and count they stand for.
StructuredAppendInfo StructuredAppendOf(const TStructuredAppend& header);

// Fills those fields of a result whose bytes, segments, headers, error code,
// corners and mirrored flag are set.
void CompleteResult(ReadResult& r);

// How far a failure got: code 5 (errors cannot be corrected) over 4 over 3 over 2
// over 1; 0 for success and codes of no stage.
std::int32_t FailureStage(std::int32_t code) noexcept;

} // namespace velane

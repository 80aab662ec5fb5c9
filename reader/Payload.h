// What the decoded bytes of a symbol say once their segments and headers are
// taken into account: the text in UTF-8, the kind of content and the AIM
// symbology identifier.
#pragma once

#include "symbol/DataBlockReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velane {

struct TPayload {
	// UTF-8, made segment by segment: numeric and alphanumeric as ASCII (GS1's
	// separator under FNC1), Kanji from Shift JIS, Hanzi from GB 2312, byte
	// segments by the ECI in force or, without one, by a guess.
	std::string Text;
	// "]Q1" to "]Q6".
	std::string SymbologyIdentifier;
	// "text", "binary", "gs1" or "iso15434".
	std::string ContentType;
	// Designators in force over byte segments that name no character set known
	// here: those bytes are kept, one code point per byte.
	std::vector<std::int32_t> UnknownECIs;
};

// Without segments (a reading that did not record them) the bytes count as one
// byte segment under the first of eci.
TPayload PayloadOf(const std::string& bytes, const std::vector<TSegment>& segments, const std::vector<THeader>& headers,
				   const std::vector<std::int32_t>& eci = {});

} // namespace velane

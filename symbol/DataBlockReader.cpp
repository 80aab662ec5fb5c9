/*
 * Turns the codewords of a symbol into decoded bytes. getDataString takes one mode indicator after
 * another, hands the stream to the matching segment or header reader, and notes where each piece
 * falls in the output. The readers share one bit cursor, Position and BitPosition, so they must
 * run in stream order. A failed read sets Malformed, which ends the loops; the text gathered so
 * far is still returned.
 */
#include "symbol/DataBlockReader.h"

#include <algorithm>

namespace velane {

const char* SegmentModeName(TSegmentMode mode) noexcept
{
	switch (mode) {
	case TSegmentMode::Numeric:
		return "numeric";
	case TSegmentMode::Alphanumeric:
		return "alphanumeric";
	case TSegmentMode::Byte:
		return "byte";
	case TSegmentMode::Kanji:
		return "kanji";
	case TSegmentMode::Hanzi:
		return "hanzi";
	}
	return "byte";
}

const char* HeaderKindName(THeaderKind kind) noexcept
{
	switch (kind) {
	case THeaderKind::ECI:
		return "eci";
	case THeaderKind::FNC1First:
		return "fnc1_first";
	case THeaderKind::FNC1Second:
		return "fnc1_second";
	case THeaderKind::StructuredAppend:
		return "structured_append";
	}
	return "eci";
}

namespace {

enum : std::int32_t {
	ModeTerminator = 0,
	ModeNumeric = 1,
	ModeAlphanumeric = 2,
	ModeStructuredAppend = 3,
	ModeByte = 4,
	ModeFNC1First = 5,
	ModeECI = 7,
	ModeKanji = 8,
	ModeFNC1Second = 9,
	ModeHanzi = 13,
};

// The Hanzi subset of GB 2312, the only one read.
constexpr std::int32_t HanziSubsetGB2312 = 1;
// The largest ECI designator the standard assigns room for.
constexpr std::int32_t LargestECI = 999999;

void AppendPair(std::string& text, std::int32_t w)
{
	text += static_cast<char>((w >> 8) & 0xFF);
	text += static_cast<char>(w & 0xFF);
}

} // namespace

TDataBlockReader::TDataBlockReader(const TIntegers& data, std::int32_t count, std::int32_t version)
	: Codewords(data), CodewordCount(count), Version(version)
{
}

TDataBlockReader::~TDataBlockReader() = default;

std::int64_t TDataBlockReader::RemainingBits() const noexcept
{
	// A count that is negative or larger than the array is clamped, so no read goes past the
	// codewords held.
	const std::int64_t count = std::clamp(CodewordCount, 0, Codewords.Length());
	if (Position >= count)
		return 0;
	// BitPosition counts down from 7: with 3 codewords, Position 1 and BitPosition 4, this gives 8
	// + 5 = 13 bits.
	return (count - Position - 1) * 8 + BitPosition + 1;
}

std::int32_t TDataBlockReader::getNextBits(std::int32_t n)
{
	if (n < 1 || n > 16 || RemainingBits() < n)
		return 0;
	std::int32_t value = 0;
	for (std::int32_t i = 0; i < n; ++i) {
		// Codewords 0x41 and 0x50, read as 4 bits and then 8, give 4 and 0x15.
		value = (value << 1) | ((Codewords[Position] >> BitPosition) & 1);
		if (--BitPosition < 0) {
			BitPosition = 7;
			++Position;
		}
	}
	return value;
}

std::int32_t TDataBlockReader::ReadField(std::int32_t n)
{
	// The 0 returned may also be a real value, so callers must tell a failure by Malformed.
	if (RemainingBits() < n) {
		Malformed = true;
		return 0;
	}
	return getNextBits(n);
}

std::int32_t TDataBlockReader::getNextMode()
{
	// Not ReadField: with fewer than 4 bits left this must give 0, the terminator, without marking
	// the stream malformed.
	return getNextBits(4);
}

std::int32_t TDataBlockReader::getDataLength(std::int32_t mode)
{
	// Lengths for versions 1-9, 10-26 and 27-40.
	const std::int32_t range = Version >= 27 ? 2 : Version >= 10 ? 1 : 0;
	std::int32_t bits = 0;
	switch (mode) {
	case ModeNumeric:
		// Version 12 falls in range 1, so its count takes 10 + 2 = 12 bits.
		bits = 10 + 2 * range;
		break;
	case ModeAlphanumeric:
		bits = 9 + 2 * range;
		break;
	case ModeByte:
		bits = range == 0 ? 8 : 16;
		break;
	case ModeKanji:
	case ModeHanzi:
		bits = 8 + 2 * range;
		break;
	default:
		return 0;
	}
	return ReadField(bits);
}

std::string TDataBlockReader::getDataString()
{
	std::string text;
	// Results of an earlier call are dropped but the cursor is not reset, so a further call goes
	// on where the last one stopped.
	ECIDesignators.clear();
	StructuredAppend = {};
	FNC1 = {};
	Segments.clear();
	Headers.clear();
	Malformed = false;
	// Each segment is recorded with the headers in force when it was read.
	auto segment = [&](TSegmentMode mode, const std::string& characters) {
		TSegment s;
		s.Mode = mode;
		s.ECI = ECIDesignators.empty() ? -1 : ECIDesignators.back();
		s.FNC1 = FNC1.FirstPosition || FNC1.SecondPosition;
		// Taken before the characters are appended, so it is the offset of the first.
		s.Begin = text.size();
		s.Length = characters.size();
		Segments.push_back(s);
		text += characters;
	};
	auto header = [&](THeaderKind kind, std::int32_t value) {
		THeader h;
		h.Kind = kind;
		h.Value = value;
		if (kind == THeaderKind::StructuredAppend)
			h.StructuredAppend = StructuredAppend;
		h.At = text.size();
		Headers.push_back(h);
	};
	while (!Malformed) {
		Mode = getNextMode();
		switch (Mode) {
		case ModeTerminator:
			// Also a mode indicator cut short by the end of the data: a terminator cut short.
			return text;
		case ModeNumeric:
			CharacterCount = getDataLength(Mode);
			// A count cut short records no segment; characters cut short still record the part
			// that was read.
			if (!Malformed)
				segment(TSegmentMode::Numeric, getFigureString(CharacterCount));
			break;
		case ModeAlphanumeric:
			CharacterCount = getDataLength(Mode);
			if (!Malformed)
				segment(TSegmentMode::Alphanumeric, getRomanAndFigureString(CharacterCount));
			break;
		case ModeByte:
			CharacterCount = getDataLength(Mode);
			if (!Malformed)
				segment(TSegmentMode::Byte, get8bitByteString(CharacterCount));
			break;
		case ModeKanji:
			CharacterCount = getDataLength(Mode);
			if (!Malformed)
				segment(TSegmentMode::Kanji, getKanjiString(CharacterCount));
			break;
		case ModeHanzi:
			// A subset field cut short reads as 0 and so is refused here too.
			if (ReadField(4) != HanziSubsetGB2312) {
				Malformed = true;
				break;
			}
			CharacterCount = getDataLength(Mode);
			if (!Malformed)
				segment(TSegmentMode::Hanzi, getHanziString(CharacterCount));
			break;
		case ModeStructuredAppend:
			// The fields must be read first, since header copies StructuredAppend into the record.
			if (ReadStructuredAppend())
				header(THeaderKind::StructuredAppend, -1);
			break;
		case ModeECI:
			if (ReadECI())
				header(THeaderKind::ECI, ECIDesignators.back());
			break;
		case ModeFNC1First:
			FNC1.FirstPosition = true;
			header(THeaderKind::FNC1First, -1);
			break;
		case ModeFNC1Second:
			if (ReadFNC1Second())
				header(THeaderKind::FNC1Second, FNC1.ApplicationIndicator);
			break;
		default:
			// A reserved mode indicator.
			Malformed = true;
			break;
		}
	}
	return text;
}

bool TDataBlockReader::ReadStructuredAppend()
{
	// All 16 bits are checked at once, so a header cut short leaves the fields and the cursor
	// untouched.
	if (RemainingBits() < 16) {
		Malformed = true;
		return false;
	}
	StructuredAppend.Present = true;
	StructuredAppend.Position = getNextBits(4);
	StructuredAppend.Total = getNextBits(4);
	StructuredAppend.Parity = getNextBits(8);
	return true;
}

bool TDataBlockReader::ReadECI()
{
	// The first bits 0, 10 or 110 give a designator of 7, 14 or 21 bits; 111 is no designator.
	std::int32_t designator = ReadField(8);
	if (Malformed)
		return false;
	if ((designator & 0x80) != 0) {
		if ((designator & 0x40) == 0) {
			// Bytes 0x81 and 0x02 give (1 << 8) | 2 = 258.
			designator = ((designator & 0x3F) << 8) | ReadField(8);
		} else if ((designator & 0x20) == 0) {
			designator = ((designator & 0x1F) << 16) | ReadField(16);
		} else {
			Malformed = true;
		}
	}
	if (designator > LargestECI)
		Malformed = true;
	if (Malformed)
		return false;
	ECIDesignators.push_back(designator);
	return true;
}

bool TDataBlockReader::ReadFNC1Second()
{
	const std::int32_t indicator = ReadField(8);
	if (Malformed)
		return false;
	FNC1.SecondPosition = true;
	FNC1.ApplicationIndicator = indicator;
	return true;
}

std::string TDataBlockReader::getFigureString(std::int32_t count)
{
	// Groups of three digits in 10 bits, a last two in 7 and a last one in 4;
	// a group's value past its digits cannot be the symbol's.
	std::string text;
	std::int32_t remaining = count;
	while (remaining > 0 && !Malformed) {
		const std::int32_t digits = std::min(remaining, 3);
		const std::int32_t bits = digits == 3 ? 10 : digits == 2 ? 7 : 4;
		const std::int32_t limit = digits == 3 ? 1000 : digits == 2 ? 100 : 10;
		const std::int32_t v = ReadField(bits);
		if (Malformed)
			break;
		if (v >= limit) {
			Malformed = true;
			break;
		}
		const std::string group = std::to_string(v);
		// to_string drops leading zeros, so 7 in a group of three is padded to 007. The limit
		// check keeps the group no longer than digits; without it the unsigned subtraction would
		// wrap.
		text.append(static_cast<std::size_t>(digits) - group.size(), '0');
		text += group;
		remaining -= digits;
	}
	return text;
}

std::string TDataBlockReader::getRomanAndFigureString(std::int32_t count)
{
	const auto size = static_cast<std::int32_t>(AlphanumericTable.size());
	std::string text;
	std::int32_t remaining = count;
	while (remaining >= 2 && !Malformed) {
		const std::int32_t v = ReadField(11);
		if (Malformed)
			break;
		// 11 bits reach 2047, but pairs of 45 characters use only 0 to 2024. A valid 462 splits
		// into 10 and 12, "AC".
		if (v >= size * size) {
			Malformed = true;
			break;
		}
		text += AlphanumericTable[static_cast<std::size_t>(v / size)];
		text += AlphanumericTable[static_cast<std::size_t>(v % size)];
		remaining -= 2;
	}
	if (remaining == 1 && !Malformed) {
		const std::int32_t v = ReadField(6);
		if (!Malformed && v >= size)
			Malformed = true;
		if (!Malformed)
			text += AlphanumericTable[static_cast<std::size_t>(v)];
	}
	return text;
}

std::string TDataBlockReader::get8bitByteString(std::int32_t count)
{
	std::string text;
	for (std::int32_t i = 0; i < count; ++i) {
		const std::int32_t v = ReadField(8);
		if (Malformed)
			break;
		// Kept as a raw byte, zero included, so the text's length cannot be found by looking for a
		// terminator.
		text += static_cast<char>(v);
	}
	return text;
}

std::string TDataBlockReader::getKanjiString(std::int32_t count)
{
	std::string text;
	for (std::int32_t i = 0; i < count; ++i) {
		const std::int32_t v = ReadField(13);
		if (Malformed)
			break;
		std::int32_t w = (v / 192) * 256 + (v % 192);
		// Shift JIS first bytes jump from 0x9F to 0xE0, hence two offsets: 3487 is 18 * 192 + 31,
		// so w is 0x121F and becomes 0x935F, while 6826 gives 0x236A and becomes 0xE4AA.
		if (w + 0x8140 <= 0x9FFC)
			w += 0x8140;
		else
			w += 0xC140;
		AppendPair(text, w);
	}
	return text;
}

std::string TDataBlockReader::getHanziString(std::int32_t count)
{
	std::string text;
	for (std::int32_t i = 0; i < count; ++i) {
		const std::int32_t v = ReadField(13);
		if (Malformed)
			break;
		std::int32_t w = (v / 96) * 256 + (v % 96);
		// The larger offset makes the first byte jump to 0xB0: 960 gives w = 0x0A00 and the pair
		// 0xB0A1, while 0 gives 0xA1A1.
		if (w < 0x0A00)
			w += 0xA1A1;
		else
			w += 0xA6A1;
		AppendPair(text, w);
	}
	return text;
}

} // namespace velane

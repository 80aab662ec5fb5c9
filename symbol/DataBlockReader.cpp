#include "symbol/DataBlockReader.h"

#include <algorithm>

namespace velane {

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

char AlphanumericChar(std::int32_t v) noexcept
{
	// No valid symbol codes a value past the table.
	if (v < 0 || v >= static_cast<std::int32_t>(AlphanumericTable.size()))
		return '?';
	return AlphanumericTable[static_cast<std::size_t>(v)];
}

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
	const std::int64_t count = std::clamp(CodewordCount, 0, Codewords.Length());
	if (Position >= count)
		return 0;
	return (count - Position - 1) * 8 + BitPosition + 1;
}

std::int32_t TDataBlockReader::getNextBits(std::int32_t n)
{
	if (n < 1 || n > 16 || RemainingBits() < n)
		return 0;
	std::int32_t value = 0;
	for (std::int32_t i = 0; i < n; ++i) {
		value = (value << 1) | ((Codewords[Position] >> BitPosition) & 1);
		if (--BitPosition < 0) {
			BitPosition = 7;
			++Position;
		}
	}
	return value;
}

std::int32_t TDataBlockReader::getNextMode()
{
	return getNextBits(4);
}

std::int32_t TDataBlockReader::getDataLength(std::int32_t mode)
{
	// Lengths for versions 1-9, 10-26 and 27-40.
	const std::int32_t range = Version >= 27 ? 2 : Version >= 10 ? 1 : 0;
	std::int32_t bits = 0;
	switch (mode) {
	case ModeNumeric:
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
	return getNextBits(bits);
}

std::string TDataBlockReader::getDataString()
{
	std::string text;
	ECIDesignators.clear();
	StructuredAppend = {};
	FNC1 = {};
	Segments.clear();
	Headers.clear();
	// Each segment is recorded with the headers in force when it was read.
	auto segment = [&](TSegmentMode mode, const std::string& characters) {
		TSegment s;
		s.Mode = mode;
		s.ECI = ECIDesignators.empty() ? -1 : ECIDesignators.back();
		s.FNC1 = FNC1.FirstPosition || FNC1.SecondPosition;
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
	for (;;) {
		Mode = getNextMode();
		switch (Mode) {
		case ModeNumeric:
			CharacterCount = getDataLength(Mode);
			segment(TSegmentMode::Numeric, getFigureString(CharacterCount));
			continue;
		case ModeAlphanumeric:
			CharacterCount = getDataLength(Mode);
			segment(TSegmentMode::Alphanumeric, getRomanAndFigureString(CharacterCount));
			continue;
		case ModeByte:
			CharacterCount = getDataLength(Mode);
			segment(TSegmentMode::Byte, get8bitByteString(CharacterCount));
			continue;
		case ModeKanji:
			CharacterCount = getDataLength(Mode);
			segment(TSegmentMode::Kanji, getKanjiString(CharacterCount));
			continue;
		case ModeHanzi:
			if (getNextBits(4) != HanziSubsetGB2312)
				return text;
			CharacterCount = getDataLength(Mode);
			segment(TSegmentMode::Hanzi, getHanziString(CharacterCount));
			continue;
		case ModeStructuredAppend:
			if (!ReadStructuredAppend())
				return text;
			header(THeaderKind::StructuredAppend, -1);
			continue;
		case ModeECI:
			if (!ReadECI())
				return text;
			header(THeaderKind::ECI, ECIDesignators.back());
			continue;
		case ModeFNC1First:
			FNC1.FirstPosition = true;
			header(THeaderKind::FNC1First, -1);
			continue;
		case ModeFNC1Second:
			if (!ReadFNC1Second())
				return text;
			header(THeaderKind::FNC1Second, FNC1.ApplicationIndicator);
			continue;
		default:
			// The terminator, a mode read past the end, or an undefined mode.
			return text;
		}
	}
}

bool TDataBlockReader::ReadStructuredAppend()
{
	if (RemainingBits() < 16)
		return false;
	StructuredAppend.Present = true;
	StructuredAppend.Position = getNextBits(4);
	StructuredAppend.Total = getNextBits(4);
	StructuredAppend.Parity = getNextBits(8);
	return true;
}

bool TDataBlockReader::ReadECI()
{
	// The first bits 0, 10 or 110 give a designator of 7, 14 or 21 bits.
	if (RemainingBits() < 8)
		return false;
	std::int32_t designator = 0;
	if (getNextBits(1) == 0) {
		designator = getNextBits(7);
	} else {
		if (RemainingBits() < 15)
			return false;
		if (getNextBits(1) == 0) {
			designator = getNextBits(14);
		} else {
			if (RemainingBits() < 22 || getNextBits(1) != 0)
				return false;
			designator = getNextBits(5) << 16;
			designator |= getNextBits(16);
		}
	}
	ECIDesignators.push_back(designator);
	return true;
}

bool TDataBlockReader::ReadFNC1Second()
{
	if (RemainingBits() < 8)
		return false;
	FNC1.SecondPosition = true;
	FNC1.ApplicationIndicator = getNextBits(8);
	return true;
}

std::string TDataBlockReader::getFigureString(std::int32_t count)
{
	std::string text;
	std::int32_t remaining = count;
	while (remaining > 0) {
		if (remaining >= 3) {
			const std::int32_t v = getNextBits(10);
			if (v < 100)
				text += '0';
			if (v < 10)
				text += '0';
			text += std::to_string(v);
			remaining -= 3;
		} else if (remaining == 2) {
			const std::int32_t v = getNextBits(7);
			if (v < 10)
				text += '0';
			text += std::to_string(v);
			remaining = 0;
		} else {
			text += std::to_string(getNextBits(4));
			remaining = 0;
		}
	}
	return text;
}

std::string TDataBlockReader::getRomanAndFigureString(std::int32_t count)
{
	std::string text;
	std::int32_t remaining = count;
	while (remaining >= 2) {
		const std::int32_t v = getNextBits(11);
		text += AlphanumericChar(v / 45);
		text += AlphanumericChar(v % 45);
		remaining -= 2;
	}
	if (remaining == 1)
		text += AlphanumericChar(getNextBits(6));
	return text;
}

std::string TDataBlockReader::get8bitByteString(std::int32_t count)
{
	std::string text;
	for (std::int32_t i = 0; i < count; ++i)
		text += static_cast<char>(getNextBits(8));
	return text;
}

std::string TDataBlockReader::getKanjiString(std::int32_t count)
{
	std::string text;
	for (std::int32_t i = 0; i < count; ++i) {
		const std::int32_t v = getNextBits(13);
		std::int32_t w = (v / 192) * 256 + (v % 192);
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
		const std::int32_t v = getNextBits(13);
		std::int32_t w = (v / 96) * 256 + (v % 96);
		if (w < 0x0A00)
			w += 0xA1A1;
		else
			w += 0xA6A1;
		AppendPair(text, w);
	}
	return text;
}

} // namespace velane

// Reads the data bit stream of a symbol segment by segment into text: numeric
// and alphanumeric data in ASCII, byte data unchanged, Kanji as Shift JIS
// pairs and Hanzi (GB 2312) as their two bytes. Structured append, ECI and
// FNC1 headers are read and kept aside; the stream goes on after them. A stream
// that breaks the standard's rules (a field cut short by the end of the data, a
// value outside its range, a reserved mode) ends where it breaks them and is
// marked malformed: its text is not the symbol's.
#pragma once

#include "core/VelanerH.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velane {

// The alphanumeric character set in the order of its values.
inline constexpr std::string_view AlphanumericTable = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// A structured append header, its fields as coded: the position and the total
// are the 4-bit values of the symbol (both one less than the counts they stand for).
struct TStructuredAppend {
	bool Present = false;
	std::int32_t Position = 0;
	std::int32_t Total = 0;
	std::int32_t Parity = 0;
};

struct TFNC1 {
	bool FirstPosition = false;
	bool SecondPosition = false;
	// The 8-bit application indicator of the last FNC1 in the second position; -1 when none.
	std::int32_t ApplicationIndicator = -1;
};

// How the characters of one segment were coded.
enum class TSegmentMode : std::uint8_t { Numeric, Alphanumeric, Byte, Kanji, Hanzi };

// One data segment as read: its mode, the ECI designator in force (-1: none),
// whether an FNC1 header is in force, and where its characters lie in the
// decoded bytes.
struct TSegment {
	TSegmentMode Mode = TSegmentMode::Byte;
	std::int32_t ECI = -1;
	bool FNC1 = false;
	std::size_t Begin = 0;
	std::size_t Length = 0;
};

enum class THeaderKind : std::uint8_t { ECI, FNC1First, FNC1Second, StructuredAppend };

// A header in stream order. Value: the ECI designator, or the FNC1 application
// indicator (second position); the structured append fields are in
// StructuredAppend. At: the length of the decoded bytes when the header was read.
struct THeader {
	THeaderKind Kind = THeaderKind::ECI;
	std::int32_t Value = -1;
	TStructuredAppend StructuredAppend;
	std::size_t At = 0;
};

// The names hosts see: "numeric", "alphanumeric", "byte", "kanji", "hanzi"; and
// "eci", "fnc1_first", "fnc1_second", "structured_append".
const char* SegmentModeName(TSegmentMode mode) noexcept;
const char* HeaderKindName(THeaderKind kind) noexcept;

class TDataBlockReader {
public:
	// Reads the first count codewords of data (shared, not copied); codewords
	// past the end of data are not there to read.
	TDataBlockReader(const TIntegers& data, std::int32_t count, std::int32_t version);
	~TDataBlockReader();

	// The next n bits (1 to 16), first bit most significant. 0 without moving
	// on when fewer than n bits remain, or for n outside 1 to 16.
	std::int32_t getNextBits(std::int32_t n);
	std::int32_t getNextMode();
	// The character count indicator of a segment of that mode; 0 for a mode without one.
	std::int32_t getDataLength(std::int32_t mode);
	std::string getDataString();
	std::string getFigureString(std::int32_t count);
	std::string getRomanAndFigureString(std::int32_t count);
	std::string get8bitByteString(std::int32_t count);
	std::string getKanjiString(std::int32_t count);
	std::string getHanziString(std::int32_t count);

	// What the headers of the last getDataString said.
	const std::vector<std::int32_t>& GetECIDesignators() const noexcept { return ECIDesignators; }
	const TStructuredAppend& GetStructuredAppend() const noexcept { return StructuredAppend; }
	const TFNC1& GetFNC1() const noexcept { return FNC1; }
	// The segments and headers of the last getDataString, in stream order.
	const std::vector<TSegment>& GetSegments() const noexcept { return Segments; }
	const std::vector<THeader>& GetHeaders() const noexcept { return Headers; }

	std::int32_t GetMode() const noexcept { return Mode; }
	std::int32_t GetPosition() const noexcept { return Position; }
	std::int32_t GetBitPosition() const noexcept { return BitPosition; }
	std::int32_t GetCharacterCount() const noexcept { return CharacterCount; }
	// True when the last getDataString (or a segment read since) met a stream
	// that no valid symbol holds.
	bool IsMalformed() const noexcept { return Malformed; }

private:
	std::int64_t RemainingBits() const noexcept;
	// The next n bits of a field that must be there: when fewer remain, the
	// stream is malformed and 0 is read.
	std::int32_t ReadField(std::int32_t n);
	// Each reads the parameters of its header; false when the stream is malformed.
	bool ReadStructuredAppend();
	bool ReadECI();
	bool ReadFNC1Second();

	TIntegers Codewords;
	std::int32_t CodewordCount;
	std::int32_t Version;
	std::int32_t Mode = -1;
	std::int32_t Position = 0;
	std::int32_t BitPosition = 7;
	std::int32_t CharacterCount = 0;
	bool Malformed = false;

	std::vector<std::int32_t> ECIDesignators;
	TStructuredAppend StructuredAppend;
	TFNC1 FNC1;
	std::vector<TSegment> Segments;
	std::vector<THeader> Headers;
};

} // namespace velane

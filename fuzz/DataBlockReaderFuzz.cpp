// The data segment reader on arbitrary codewords, versions and counts.
//
// Input: a flag byte (bit 0: codewords are whole 32-bit values instead of bytes;
// bit 1: the count is the input's own 32-bit value), the version (a setting that
// reaches any 32-bit value), a count adjustment, widths for getNextBits, then the
// codewords.
#include "fuzz/FuzzInput.h"
#include "symbol/DataBlockReader.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace velane;
using namespace velane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	TFuzzInput in(data, size);
	const std::uint8_t flags = in.Byte();
	const std::int32_t version = in.Setting(-2, 42);
	const std::int32_t countValue = in.I32();
	const std::int32_t width1 = in.Setting(-1, 18);
	const std::int32_t width2 = in.Setting(-1, 18);

	std::vector<std::int32_t> values;
	while (in.Remaining() > 0)
		values.push_back((flags & 1) ? in.I32() : in.Byte());
	TIntegers codewords(static_cast<std::int32_t>(values.size()));
	for (std::size_t i = 0; i < values.size(); ++i)
		codewords[static_cast<std::int32_t>(i)] = values[i];
	const std::int32_t count =
		(flags & 2) ? countValue : codewords.Length() + static_cast<std::int8_t>(countValue & 0xFF);

	TDataBlockReader reader(codewords, count, version);
	const std::string text = reader.getDataString();
	// The stream has been read to its end or to a mode that ends it: the position
	// never passes the codewords there are.
	if (reader.GetPosition() < 0 || reader.GetPosition() > codewords.Length())
		Fault("position beyond the codewords");
	if (reader.GetBitPosition() < 0 || reader.GetBitPosition() > 7)
		Fault("bit position outside a codeword");

	// The same codewords read again give the same text; the reader works on them
	// without changing them.
	TDataBlockReader second(codewords, count, version);
	if (second.getDataString() != text)
		Fault("the same codewords read differently");
	for (std::size_t i = 0; i < values.size(); ++i)
		if (codewords[static_cast<std::int32_t>(i)] != values[i])
			Fault("the reader changed its codewords");

	// Widths outside 1 to 16 answer 0 and do not move.
	TDataBlockReader bits(codewords, count, version);
	for (const std::int32_t n : {width1, width2}) {
		const std::int32_t before = bits.GetPosition() * 8 + 7 - bits.GetBitPosition();
		const std::int32_t v = bits.getNextBits(n);
		const std::int32_t after = bits.GetPosition() * 8 + 7 - bits.GetBitPosition();
		if ((n < 1 || n > 16) && (v != 0 || after != before))
			Fault("a width outside 1 to 16 read bits");
		if (after != before && after != before + n)
			Fault("getNextBits moved by other than its width");
		if (v < 0 || (n >= 1 && n <= 16 && v >= (1 << n)))
			Fault("getNextBits answered more bits than asked");
	}
	return 0;
}

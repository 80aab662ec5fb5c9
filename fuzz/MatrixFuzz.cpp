// The symbol half on an arbitrary module matrix.
//
// Input: a selector byte (below 240: version selector % 40 + 1 and a matrix of its
// side; from 240 on: a side and a plane size of the next bytes, mostly no
// version's), a flag byte (bit 0: the sketch's finder, timing and information
// modules over the data; bits 1-2 level, 3-5 mask; bit 6: decode twice more, on
// the same decoder and on a fresh one), then the modules row by row.
//
// A decode that succeeds is checked apart from the decoder: every corrected block
// must be a codeword of its error correction code.
#include "fuzz/FuzzInput.h"
#include "fuzz/SymbolSketch.h"
#include "symbol/Decorder.h"

#include <array>
#include <cstdint>
#include <string>

using namespace velane;
using namespace velane::fuzz;

namespace {

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1, kept apart from the decoder's tables.
struct TField {
	std::array<std::int32_t, 512> Exp{};
	std::array<std::int32_t, 256> Log{};
	TField()
	{
		std::int32_t v = 1;
		for (std::int32_t i = 0; i < 255; ++i) {
			Exp[static_cast<std::size_t>(i)] = Exp[static_cast<std::size_t>(i + 255)] = v;
			Log[static_cast<std::size_t>(v)] = i;
			v <<= 1;
			if (v & 0x100)
				v ^= 0x11D;
		}
	}
	std::int32_t Mul(std::int32_t a, std::int32_t b) const
	{
		if (a == 0 || b == 0)
			return 0;
		return Exp[static_cast<std::size_t>(Log[static_cast<std::size_t>(a)] + Log[static_cast<std::size_t>(b)])];
	}
};

// The block (first codeword the highest power) vanishes at alpha^0 .. alpha^(e - 1).
bool IsCodeword(const TIntegers& block, std::int32_t e)
{
	static const TField field;
	for (const std::int32_t c : block)
		if (c < 0 || c > 255)
			return false;
	for (std::int32_t i = 0; i < e; ++i) {
		std::int32_t s = 0;
		for (const std::int32_t c : block)
			s = field.Mul(s, field.Exp[static_cast<std::size_t>(i)]) ^ c;
		if (s != 0)
			return false;
	}
	return true;
}

void CheckBlocks(const TDecorder& d)
{
	const std::int32_t B = d.GetNumRSBlocks();
	const std::int32_t e = d.GetNumErrorCollectionCode() / B;
	std::int32_t checked = 0;
	if (B == 1) {
		if (!IsCodeword(d.GetCodewords(), e))
			Fault("single block is no codeword after a success");
		return;
	}
	for (const TIntegersArray* blocks : {&d.GetEqualBlocks(), &d.GetShortBlocks(), &d.GetLongBlocks()}) {
		if (blocks == &d.GetEqualBlocks() && d.GetMatrix()->GetcalcDataCapacity() % B != 0)
			continue;
		if (blocks != &d.GetEqualBlocks() && d.GetMatrix()->GetcalcDataCapacity() % B == 0)
			continue;
		for (const TIntegers& block : *blocks) {
			if (!IsCodeword(block, e))
				Fault("block is no codeword after a success");
			++checked;
		}
	}
	if (checked != B)
		Fault("not every block was corrected");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	TFuzzInput in(data, size);
	const std::uint8_t selector = in.Byte();
	const std::uint8_t flags = in.Byte();
	std::int32_t side;
	std::int32_t planeWidth;
	std::int32_t planeHeight;
	if (selector < 240) {
		side = 4 * (selector % 40 + 1) + 17;
		planeWidth = planeHeight = side;
	} else {
		side = in.Byte() - (selector & 1 ? 8 : 0);
		planeWidth = in.Byte();
		planeHeight = (selector & 2) ? planeWidth : in.Byte();
	}

	TPlaneBoolean matrix(std::max(planeWidth, 0), std::max(planeHeight, 0));
	const std::int32_t version = (side - 17) / 4;
	if ((flags & 1) && selector < 240) {
		matrix = SketchMatrix(in, 0, version, (flags >> 1) & 3, (flags >> 3) & 7, true);
	} else {
		std::size_t bit = 0;
		for (std::int32_t y = 0; y < matrix.Height(); ++y)
			for (std::int32_t x = 0; x < matrix.Width(); ++x)
				matrix[x][y] = in.Bit(bit++);
	}

	TDecorder d;
	const std::string text = d.DecodeMatrix(matrix, side);
	if (d.ErrorStatus.empty()) {
		if (d.GetUncorrectableBlocks() != 0 || d.GetMatrix() == nullptr)
			Fault("success without a whole symbol");
		CheckBlocks(d);
	} else if (!text.empty()) {
		Fault("a failed decode returned text");
	}

	// The same matrix again, on the used decoder and on a fresh one, gives the same answer.
	if (flags & 0x40) {
		const std::string again = d.DecodeMatrix(matrix, side);
		TDecorder fresh;
		const std::string other = fresh.DecodeMatrix(matrix, side);
		if (again != text || other != text || fresh.ErrorStatus != d.ErrorStatus)
			Fault("the same matrix decoded differently");
	}
	return 0;
}

#include "support/FlatJpeg.h"

#include <stdexcept>

namespace velane::test {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Entropy-coded bits, most significant first, with a zero stuffed after every 0xFF.
class TBitWriter {
public:
	explicit TBitWriter(TBytes& out) : Out(out) {}
	void Put(std::uint32_t bits, int count)
	{
		for (int i = count - 1; i >= 0; --i) {
			Byte = static_cast<std::uint8_t>((Byte << 1) | ((bits >> i) & 1));
			if (++Filled == 8)
				Emit();
		}
	}
	// Repeated zero bits, a byte at a time where it can.
	void Zeros(std::uint64_t count)
	{
		while (count > 0 && Filled != 0) {
			Put(0, 1);
			--count;
		}
		Out.insert(Out.end(), static_cast<std::size_t>(count / 8), 0);
		Put(0, static_cast<int>(count % 8));
	}
	// The last byte padded with one bits.
	void Flush()
	{
		while (Filled != 0)
			Put(1, 1);
	}

private:
	void Emit()
	{
		Out.push_back(Byte);
		if (Byte == 0xFF)
			Out.push_back(0x00);
		Byte = 0;
		Filled = 0;
	}
	TBytes& Out;
	std::uint8_t Byte = 0;
	int Filled = 0;
};

void Marker(TBytes& out, std::uint8_t marker, const TBytes& body)
{
	out.push_back(0xFF);
	out.push_back(marker);
	const std::size_t length = body.size() + 2;
	out.push_back(static_cast<std::uint8_t>(length >> 8));
	out.push_back(static_cast<std::uint8_t>(length));
	out.insert(out.end(), body.begin(), body.end());
}

// The AC table's codes: EOB14 (a run of 16384 and more blocks) as "0", the shorter
// end-of-band runs EOB0 to EOB13 as the five-bit codes 10000 to 11101.
void EndOfBands(TBitWriter& bits, std::uint64_t blocks)
{
	while (blocks > 0) {
		if (blocks >= 32767) {
			bits.Put(0, 1);
			bits.Put(0x3FFF, 14);
			blocks -= 32767;
			continue;
		}
		int r = 0;
		while ((std::uint64_t{2} << r) <= blocks)
			++r;
		if (r == 14)
			bits.Put(0, 1);
		else
			bits.Put(0x10 + static_cast<std::uint32_t>(r), 5);
		bits.Put(static_cast<std::uint32_t>(blocks - (std::uint64_t{1} << r)), r);
		blocks = 0;
	}
}

} // namespace

std::vector<std::uint8_t> FlatProgressiveJpeg(std::uint32_t width, std::uint32_t height,
											  const std::vector<TFlatScan>& scans)
{
	if (width == 0 || height == 0 || width > 65535 || height > 65535)
		throw std::invalid_argument("FlatProgressiveJpeg: size");
	TBytes out = {0xFF, 0xD8};
	TBytes quantisation = {0x00};
	quantisation.insert(quantisation.end(), 64, 1);
	Marker(out, 0xDB, quantisation);
	Marker(out, 0xC2,
		   {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
			static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
	// DC: one code "0", for a difference of 0.
	TBytes dc = {0x00, 1};
	dc.insert(dc.end(), 15, 0);
	dc.push_back(0x00);
	Marker(out, 0xC4, dc);
	TBytes ac = {0x10, 1, 0, 0, 0, 14};
	ac.insert(ac.end(), 11, 0);
	ac.push_back(0xE0);
	for (std::uint8_t r = 0; r < 14; ++r)
		ac.push_back(static_cast<std::uint8_t>(r << 4));
	Marker(out, 0xC4, ac);

	const std::uint64_t blocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
	for (const TFlatScan& scan : scans) {
		Marker(out, 0xDA,
			   {1, 1, 0x00, static_cast<std::uint8_t>(scan.First), static_cast<std::uint8_t>(scan.Last),
				static_cast<std::uint8_t>((scan.High << 4) | scan.Low)});
		TBitWriter bits(out);
		if (scan.First == 0)
			bits.Zeros(blocks); // a zero difference, or a zero refinement bit, per block
		else
			EndOfBands(bits, blocks); // no coefficient in any block: refinements need no more
		bits.Flush();
	}
	out.push_back(0xFF);
	out.push_back(0xD9);
	return out;
}

std::vector<TFlatScan> RepeatedScans(int times)
{
	std::vector<TFlatScan> scans = {{0, 0, 0, 0}};
	for (int i = 0; i < times; ++i)
		scans.push_back({1, 5, 0, 0});
	return scans;
}

} // namespace velane::test

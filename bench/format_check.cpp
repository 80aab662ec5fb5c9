// Exhaustive check that damaged format information and malformed data streams
// never give a wrong payload. Not a benchmark and not a test (it takes minutes):
// a measuring program, run by tools/format_patterns.py, which writes its symbols.
//
//   velane_format_check DIR [--threads N] [--image-every K] [--streams R]
//
// DIR holds matrices (rows of '0' and '1') and a manifest.tsv (file, version,
// level, mask, modes, text_hex). For every symbol, every pattern of 4 and of 5
// wrong bits of the first format copy (1365 + 3003), once with the second copy
// intact and once with it blank, is decoded by the symbol half (one attempt) and
// by the reader's matrix reading (trying harder: full-strength correction, the
// second copy); every K-th pattern with the second copy intact is also drawn and
// read by velane::ReadQRCode with and without trying harder. Then, for versions 1
// to 7 at every level, R random streams of every kind of malformation are put
// into blocks that check and read by the data reader, the symbol half's stream
// step and the full-strength correction. Any wrong bytes, or a malformed stream
// reported as read, is counted and listed; the exit status is 1 when there is any.
#include "reader/FullCorrection.h"
#include "reader/MatrixReading.h"
#include "reader/ReadQRCode.h"
#include "symbol/DataBlockReader.h"
#include "symbol/Decorder.h"
#include "symbol/ReedSolomon.h"
#include "symbol/Symbol.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velane;

// One manifest line together with its matrix. Bytes is the payload that a correct read must give,
// and Matrix is indexed column first, as [x][y].
struct TSymbolFile {
	std::string File;
	std::int32_t Version = 0;
	// Position of the letter in "LMQH", so L is 0 and H is 3. The same number goes to the block
	// tables and is compared with the level the decoder reports.
	std::int32_t Level = 0;
	std::int32_t Mask = 0;
	std::string Bytes;
	TPlaneBoolean Matrix;
};

// Reads two digits per byte, so "4a" becomes 'J'. A single digit left over at the end is ignored,
// and std::stoi throws on a pair that does not start with a number.
std::string FromHex(const std::string& hex)
{
	std::string out;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
	return out;
}

// Ends the program with status 2 when the manifest cannot be opened or a matrix has the wrong
// number of rows, since a check on partial input would mean little.
std::vector<TSymbolFile> LoadSymbols(const std::string& dir)
{
	std::ifstream manifest(dir + "/manifest.tsv");
	if (!manifest) {
		std::fprintf(stderr, "%s/manifest.tsv: cannot be read\n", dir.c_str());
		std::exit(2);
	}
	std::vector<TSymbolFile> out;
	std::string line;
	// The first line holds the column names and is dropped.
	std::getline(manifest, line);
	while (std::getline(manifest, line)) {
		std::stringstream fields(line);
		std::vector<std::string> f;
		std::string field;
		while (std::getline(fields, field, '\t'))
			f.push_back(field);
		// Passes over blank and short lines. The payload is the sixth field; the fifth, the modes,
		// is not used.
		if (f.size() < 6)
			continue;
		TSymbolFile s;
		s.File = f[0];
		s.Version = std::stoi(f[1]);
		s.Level = static_cast<std::int32_t>(std::string("LMQH").find(f[2]));
		s.Mask = std::stoi(f[3]);
		s.Bytes = FromHex(f[5]);
		std::ifstream in(dir + "/" + s.File);
		std::vector<std::string> rows;
		while (std::getline(in, field))
			if (!field.empty())
				rows.push_back(field);
		const auto side = static_cast<std::int32_t>(rows.size());
		// A matrix file that could not be opened ends up here too, as it gives 0 rows. Version 7,
		// for example, needs 45.
		if (side != 4 * s.Version + 17) {
			std::fprintf(stderr, "%s: %d rows for version %d\n", s.File.c_str(), side, s.Version);
			std::exit(2);
		}
		s.Matrix = TPlaneBoolean(side, side);
		// The text is stored row by row while the plane is addressed column first, hence the
		// swapped indices.
		for (std::int32_t y = 0; y < side; ++y)
			for (std::int32_t x = 0; x < side; ++x)
				s.Matrix[x][y] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '1';
		out.push_back(std::move(s));
	}
	return out;
}

// Copies the modules one by one into a newly built plane, so that the callers can flip bits in the
// result and keep the source for the next pattern.
TPlaneBoolean Copy(const TPlaneBoolean& m)
{
	TPlaneBoolean out(m.Width(), m.Height());
	std::copy(m.data(), m.data() + static_cast<std::size_t>(m.Width()) * m.Height(), out.data());
	return out;
}

// 4 pixels a module, 4 light modules around, RGB8.
std::vector<std::uint8_t> Draw(const TPlaneBoolean& m, std::int32_t& size)
{
	constexpr std::int32_t px = 4;
	constexpr std::int32_t quiet = 4;
	const std::int32_t side = m.Width();
	// A version 1 symbol of 21 modules gives (21 + 8) * 4 = 116 pixels a side.
	size = (side + 2 * quiet) * px;
	std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size) * size * 3, 255);
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x)
			if (m[x][y])
				for (std::int32_t dy = 0; dy < px; ++dy)
					for (std::int32_t dx = 0; dx < px; ++dx) {
						// Byte offset of the pixel's first channel. Module (0, 0) starts at pixel
						// (16, 16), which for a side of 116 is (16 * 116 + 16) * 3 = 5616.
						const std::size_t at =
							(static_cast<std::size_t>((y + quiet) * px + dy) * size + (x + quiet) * px + dx) * 3;
						rgb[at] = rgb[at + 1] = rgb[at + 2] = 0;
					}
	return rgb;
}

// Tallies shared by the worker threads, hence atomic. Read counts the decodes that reported
// success, and Wrong the ones among them whose result did not match.
struct TCounts {
	std::atomic<std::int64_t> Decodes{0};
	std::atomic<std::int64_t> Read{0};
	std::atomic<std::int64_t> Wrong{0};
};

// Indexed by the blank flag of the worker loop, as once and harder are.
const char* const states[2] = {"copy 2 intact", "copy 2 blank"};

// Findings gathered from the worker threads. Both methods take Lock; main reads the members
// without it, which is sound because the threads have been joined by then.
struct TReport {
	std::mutex Lock;
	// Keeps the first 50 messages. The exit status rests on the separate counters, so the limit
	// hides no failure.
	std::vector<std::string> Wrong;
	// How often each route succeeded where the single attempt had failed. The map is sorted by
	// key, so the printed order does not depend on the threads.
	std::map<std::string, std::int64_t> Ways;
	void Count(const std::string& way)
	{
		std::lock_guard<std::mutex> guard(Lock);
		++Ways[way];
	}
	void Add(const std::string& what)
	{
		std::lock_guard<std::mutex> guard(Lock);
		if (Wrong.size() < 50)
			Wrong.push_back(what);
	}
};

// ---------------------------------------------------------------------------
// Streams

class TBits {
public:
	// Appends the low n bits of value, most significant first: Put(4, 4) adds 0100. Higher bits of
	// value are dropped, so a caller has to keep it within n bits.
	void Put(std::uint32_t value, std::int32_t n)
	{
		for (std::int32_t i = n - 1; i >= 0; --i)
			Bits.push_back(((value >> i) & 1) != 0);
	}
	void Append(const TBits& other) { Bits.insert(Bits.end(), other.Bits.begin(), other.Bits.end()); }
	std::size_t Size() const { return Bits.size(); }
	// Packs the bits into bytes, fills the last one with zeros and pads up to capacity. The result
	// is longer than capacity when the bits do not fit, so the callers check the room first.
	std::vector<std::int32_t> Codewords(std::size_t capacity) const
	{
		std::vector<std::int32_t> out;
		for (std::size_t i = 0; i < Bits.size(); i += 8) {
			std::int32_t v = 0;
			for (std::size_t j = 0; j < 8; ++j)
				v = (v << 1) | (i + j < Bits.size() && Bits[i + j] ? 1 : 0);
			out.push_back(v);
		}
		// Pad codewords alternate and start with 0xEC however many data codewords precede them: 12
		// bits with a capacity of 4 give two data codewords, then 0xEC and 0x11.
		for (std::size_t i = 0; out.size() < capacity; ++i)
			out.push_back(i % 2 == 0 ? 0xEC : 0x11);
		return out;
	}

private:
	std::vector<bool> Bits;
};

// Error correction codewords of data: the remainder by the generator with the
// roots alpha^0 .. alpha^(ec - 1).
std::vector<std::int32_t> CheckCodewords(const std::vector<std::int32_t>& data, std::int32_t ec)
{
	// Coefficients with the highest power first, starting from the constant 1.
	std::vector<std::int32_t> g{1};
	// Multiplies by (x + alpha^i) in each round; adding and subtracting are both XOR in this
	// field. After two rounds g is 1, 3, 2, from the roots 1 and 2.
	for (std::int32_t i = 0; i < ec; ++i) {
		std::vector<std::int32_t> next(g.size() + 1, 0);
		for (std::size_t k = 0; k < g.size(); ++k) {
			next[k] ^= g[k];
			next[k + 1] ^= GaloisMultiply(g[k], GaloisTables.Exp[static_cast<std::size_t>(i)]);
		}
		g = next;
	}
	// Appending ec zeros multiplies the data by x^ec, which makes room for the remainder.
	std::vector<std::int32_t> rem(data);
	rem.resize(data.size() + static_cast<std::size_t>(ec), 0);
	// Long division from the highest power down. The leading coefficient of g is 1, so position i
	// would cancel to zero; the inner loop skips it because it is not looked at again.
	for (std::size_t i = 0; i < data.size(); ++i) {
		const std::int32_t c = rem[i];
		if (c != 0)
			for (std::size_t k = 1; k < g.size(); ++k)
				rem[i + k] ^= GaloisMultiply(g[k], c);
	}
	return {rem.begin() + static_cast<std::ptrdiff_t>(data.size()), rem.end()};
}

// All codewords of a symbol of the version and level whose data codewords are data.
std::vector<std::int32_t> Interleaved(const std::vector<std::int32_t>& data, std::int32_t version, std::int32_t level)
{
	const std::int32_t total = TArrangement(version).GetcalcDataCapacity();
	const TBlockSplit split = BlockSplitOf(version, level, total);
	std::vector<std::int32_t> out(static_cast<std::size_t>(total));
	// Start of the current block within data. The blocks take their data codewords one after
	// another, so data must hold the sum of their data lengths.
	std::size_t at = 0;
	for (std::int32_t b = 0; b < split.Blocks; ++b) {
		std::vector<std::int32_t> block(
			data.begin() + static_cast<std::ptrdiff_t>(at),
			data.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(split.DataLength(b))));
		at += static_cast<std::size_t>(split.DataLength(b));
		const auto check = CheckCodewords(block, split.ErrorCorrection);
		block.insert(block.end(), check.begin(), check.end());
		// Each block is laid out as data, then check codewords, and IndexOf spreads it over the
		// symbol's sequence.
		for (std::int32_t j = 0; j < split.Length(b); ++j)
			out[static_cast<std::size_t>(split.IndexOf(b, j))] = block[static_cast<std::size_t>(j)];
	}
	return out;
}

// Bits that PutNumeric writes: 4 for the mode, 10 for the count, then 10 per full group and 4 or 7
// for the rest. Eight digits take 14 + 20 + 7 = 41. The two functions must agree, or Fill misses
// its target.
std::int32_t NumericLength(std::int32_t digits)
{
	return 14 + 10 * (digits / 3) + (digits % 3 == 0 ? 0 : digits % 3 == 1 ? 4 : 7);
}

// Eight digits are written as groups of 3, 3 and 2. The limit keeps a group's value below 1000,
// 100 or 10, so the segment is well-formed whatever the generator gives.
void PutNumeric(TBits& bits, std::int32_t digits, std::mt19937& rng)
{
	bits.Put(1, 4);
	bits.Put(static_cast<std::uint32_t>(digits), 10);
	for (std::int32_t left = digits; left > 0; left -= 3) {
		const std::int32_t n = std::min(left, 3);
		const std::int32_t limit = n == 3 ? 1000 : n == 2 ? 100 : 10;
		bits.Put(static_cast<std::uint32_t>(rng() % static_cast<std::uint32_t>(limit)), n == 3 ? 10 : n == 2 ? 7 : 4);
	}
}

// Takes 12 + 8 * count bits. The count field has 8 bits, so count must not exceed 255; 0 gives a
// valid empty segment.
void PutBytes(TBits& bits, std::int32_t count, std::mt19937& rng)
{
	bits.Put(4, 4);
	bits.Put(static_cast<std::uint32_t>(count), 8);
	for (std::int32_t i = 0; i < count; ++i)
		bits.Put(rng() % 256, 8);
}

// Fills exactly n bits with well-formed segments (a numeric one, then bytes); false when it cannot.
bool Fill(TBits& bits, std::int32_t n, std::mt19937& rng)
{
	if (n == 0)
		return true;
	// A byte segment alone reaches only lengths of 12 + 8k. The numeric lengths for 1 to 12 digits
	// cover all remainders modulo 8, so a numeric segment in front can make up the difference. For
	// 33 bits, two digits take 21 and an empty byte segment the other 12.
	for (std::int32_t digits = 0; digits <= 12; ++digits) {
		const std::int32_t numeric = digits == 0 ? 0 : NumericLength(digits);
		const std::int32_t rest = n - numeric;
		if (rest == 0 || (rest >= 12 && (rest - 12) % 8 == 0 && (rest - 12) / 8 <= 255)) {
			if (digits > 0)
				PutNumeric(bits, digits, rng);
			if (rest > 0)
				PutBytes(bits, (rest - 12) / 8, rng);
			return true;
		}
	}
	// Reached for small n, such as 5. Neither bits nor the generator has been touched then.
	return false;
}

// One way to spoil a stream. Put writes the spoiled segment alone, from its mode indicator on;
// CheckStreams puts the well-formed beginning before it.
struct TMalformation {
	const char* Name;
	// The malformed part must end on the last bit of the data.
	bool AtEnd;
	std::function<void(TBits&, std::mt19937&)> Put;
};

std::vector<TMalformation> Malformations()
{
	// Picks from lo to hi, both included.
	auto pick = [](std::mt19937& rng, std::int32_t lo, std::int32_t hi) {
		return static_cast<std::uint32_t>(lo +
										  static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1)));
	};
	std::vector<TMalformation> m = {
		// Versions 1 to 7 hold at most 156 data codewords.
		{"byte count past the data", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(4, 4);
			 b.Put(pick(rng, 157, 255), 8);
		 }},
		{"10-bit numeric group of 1000 or more", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 // Three digits announced and one 10-bit group, whose values 1000 to 1023 stand for no
			 // three digits.
			 b.Put(1, 4);
			 b.Put(3, 10);
			 b.Put(pick(rng, 1000, 1023), 10);
		 }},
		{"7-bit numeric group of 100 or more", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(1, 4);
			 b.Put(2, 10);
			 b.Put(pick(rng, 100, 127), 7);
		 }},
		{"4-bit numeric group of 10 or more", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(1, 4);
			 b.Put(1, 10);
			 b.Put(pick(rng, 10, 15), 4);
		 }},
		{"11-bit alphanumeric value of 2025 or more", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 // Two characters share 11 bits as 45 * first + second, so 2024 is the largest valid
			 // value.
			 b.Put(2, 4);
			 b.Put(2, 9);
			 b.Put(pick(rng, 2025, 2047), 11);
		 }},
		{"6-bit alphanumeric value of 45 or more", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(2, 4);
			 b.Put(1, 9);
			 b.Put(pick(rng, 45, 63), 6);
		 }},
		{"ECI designator starting 111", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 // The top three bits are set and the other five random; valid designators start with
			 // 0, 10 or 110.
			 b.Put(7, 4);
			 b.Put(0xE0 | pick(rng, 0, 31), 8);
		 }},
		{"ECI designator above 999999", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(7, 4);
			 // The prefix 110 announces a three-byte designator with 21 bits of value, which can
			 // hold up to 2097151.
			 b.Put(6, 3);
			 b.Put(pick(rng, 1000000, 2097151), 21);
		 }},
		{"Hanzi subset other than 0001", false,
		 [pick](TBits& b, std::mt19937& rng) {
			 b.Put(13, 4);
			 std::uint32_t subset = pick(rng, 0, 14);
			 // Skips subset 1, the valid one: 0 stays 0, while 1 to 14 become 2 to 15.
			 b.Put(subset >= 1 ? subset + 1 : 0, 4);
		 }},
		{"count indicator cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 // In versions 1 to 7 the count fields of these modes have 10, 9, 8, 8 and 8 bits, so
			 // 7 bits are too few for all of them. Mode 13 has its subset before the count.
			 const std::uint32_t modes[] = {1, 2, 4, 8, 13};
			 const std::uint32_t mode = modes[rng() % 5];
			 b.Put(mode, 4);
			 if (mode == 13)
				 b.Put(1, 4);
			 b.Put(rng() % 128, 7);
		 }},
		{"characters cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 // Three characters of 13 bits need 39 bits, and 25 follow.
			 b.Put(8, 4);
			 b.Put(3, 8);
			 b.Put(rng() % 8192, 13);
			 b.Put(rng() % 8192, 12);
		 }},
		{"ECI further bytes cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 b.Put(7, 4);
			 const bool two = rng() % 2 == 0;
			 // The prefix 10 calls for one more byte and 110 for two; one bit is held back in both
			 // cases, leaving 7 or 15.
			 b.Put(two ? 0x80u | (rng() % 64) : 0xC0u | (rng() % 32), 8);
			 b.Put(rng() % 128, two ? 7 : 15);
		 }},
		{"structured append header cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 b.Put(3, 4);
			 // The header needs 16 bits after the mode: position, total and parity.
			 b.Put(rng() % 32768, 15);
		 }},
		{"FNC1 application indicator cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 b.Put(9, 4);
			 b.Put(rng() % 128, 7);
		 }},
		{"Hanzi subset cut by the end", true,
		 [](TBits& b, std::mt19937& rng) {
			 b.Put(13, 4);
			 b.Put(rng() % 8, 3);
		 }},
	};
	// The 12 zero bits keep the indicator itself from being the last thing in the stream. The
	// lambda captures the value by copy, as it outlives the loop variable.
	for (const std::uint32_t reserved : {6u, 10u, 11u, 12u, 14u, 15u})
		m.push_back({"reserved mode indicator", false, [reserved](TBits& b, std::mt19937&) {
						 b.Put(reserved, 4);
						 b.Put(0, 12);
					 }});
	return m;
}

// Plain integers suffice, because the stream check runs on the main thread after the workers have
// finished.
struct TStreamCounts {
	std::int64_t Streams = 0;
	std::int64_t ReportedRead = 0;
	std::int64_t Controls = 0;
	std::int64_t ControlsRefused = 0;
};

// Reads each spoiled stream in three ways and counts it when at least one accepts it. The same
// beginning without the spoiled part is then read as a control, which shows that a refusal is due
// to that part.
TStreamCounts CheckStreams(std::int32_t perKind, TReport& report)
{
	TStreamCounts counts;
	// The fixed seed repeats the same streams in each run with the same count. One generator
	// serves all kinds, so adding or moving a kind changes the streams after it.
	std::mt19937 rng(1850);
	const auto kinds = Malformations();
	for (std::int32_t version = 1; version <= 7; ++version) {
		const std::int32_t total = TArrangement(version).GetcalcDataCapacity();
		for (std::int32_t level = 0; level < 4; ++level) {
			// Data codewords are what the error correction leaves: version 1-M has 26 - 10 = 16,
			// thus 128 bits.
			const std::int32_t dataCount = total - SymbolTableEntry(CnumErrorCollectionCode, version, level);
			const std::int32_t capacity = 8 * dataCount;
			for (const TMalformation& kind : kinds) {
				for (std::int32_t r = 0; r < perKind; ++r) {
					TBits tail;
					kind.Put(tail, rng);
					const std::int32_t room = capacity - static_cast<std::int32_t>(tail.Size());
					if (room < 0)
						continue;
					// A well-formed beginning: all the room for an ending at the last bit, else some of it.
					const std::int32_t prefix =
						kind.AtEnd ? room : static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(room / 2 + 1));
					// Kept apart from the whole stream because the control below starts from it.
					// Where no well-formed filling of that length exists the round is skipped, so
					// the number of streams can be below the number of rounds.
					TBits head;
					if (!Fill(head, prefix, rng))
						continue;
					TBits all = head;
					all.Append(tail);
					// For the kinds that must end on the last bit, the bits fill the capacity
					// exactly, so no zero or pad codeword can supply what was cut off.
					const std::vector<std::int32_t> data = all.Codewords(static_cast<std::size_t>(dataCount));
					++counts.Streams;
					TIntegers dataArray(dataCount);
					std::copy(data.begin(), data.end(), dataArray.begin());
					TDataBlockReader reader(dataArray, dataCount, version);
					// The data has to be read before IsMalformed is asked; the returned text does
					// not matter here. The same order holds for the decoder below.
					reader.getDataString();
					TDecorder decorder;
					decorder.GetDecodedString(dataArray, dataCount, version);
					// This route gets a whole symbol with matching check codewords, so a refusal
					// comes from the stream and not from error correction.
					const bool full =
						reader::CorrectSymbol(Interleaved(data, version, level), version, level).has_value();
					if (!reader.IsMalformed() || !decorder.IsStreamMalformed() || full) {
						++counts.ReportedRead;
						report.Add(std::string("stream v") + std::to_string(version) + "-" + "LMQH"[level] + ": " +
								   kind.Name + " read as well-formed");
					}
					// The same beginning, ended properly, reads.
					TBits control = head;
					// Mode 0 ends the stream. With fewer than 4 bits left it is omitted and the
					// data simply ends.
					if (static_cast<std::int32_t>(control.Size()) + 4 <= capacity)
						control.Put(0, 4);
					const auto controlData = control.Codewords(static_cast<std::size_t>(dataCount));
					TIntegers controlArray(dataCount);
					std::copy(controlData.begin(), controlData.end(), controlArray.begin());
					TDataBlockReader good(controlArray, dataCount, version);
					good.getDataString();
					++counts.Controls;
					if (good.IsMalformed() ||
						!reader::CorrectSymbol(Interleaved(controlData, version, level), version, level).has_value())
						++counts.ControlsRefused;
				}
			}
		}
	}
	return counts;
}

} // namespace

// Exit status 2 stands for bad usage or unusable input, 1 for a failed check and 0 for a run
// without findings.
int main(int argc, char** argv)
{
	if (argc < 2 || std::string(argv[1]) == "--help") {
		std::fprintf(stderr, "usage: velane_format_check DIR [--threads N] [--image-every K] [--streams R]\n");
		return argc < 2 ? 2 : 0;
	}
	const std::string dir = argv[1];
	std::int32_t threads = 4;
	// With 4368 patterns, 97 selects 46 of them per symbol, at the positions 0, 97 and so on up to
	// 4365.
	std::int32_t imageEvery = 97;
	std::int32_t streams = 40;
	// Options come in pairs of name and value, so a last name without a value is ignored. A value
	// that is not a number counts as 0, which becomes 1 for the threads and the image step.
	for (int i = 2; i + 1 < argc; i += 2) {
		const std::string a = argv[i];
		const std::int32_t v = std::atoi(argv[i + 1]);
		if (a == "--threads")
			threads = std::max(1, v);
		else if (a == "--image-every")
			imageEvery = std::max(1, v);
		else if (a == "--streams")
			streams = std::max(0, v);
		else {
			std::fprintf(stderr, "unknown option %s\n", a.c_str());
			return 2;
		}
	}

	const std::vector<TSymbolFile> symbols = LoadSymbols(dir);
	// Each entry is a mask over the 15 format bits, where a set bit k means that module k is
	// flipped. The list ascends, starting at 15, the lowest four bits.
	std::vector<std::int32_t> patterns;
	for (std::int32_t p = 0; p < (1 << 15); ++p)
		if (std::popcount(static_cast<std::uint32_t>(p)) == 4 || std::popcount(static_cast<std::uint32_t>(p)) == 5)
			patterns.push_back(p);

	// Index 0 is for the second copy intact and 1 for it blank.
	TCounts once[2];
	TCounts harder[2];
	TCounts imagesFast;
	TCounts imagesHard;
	std::atomic<std::int32_t> bad{0};
	TReport report;
	// Next symbol to hand out. The atomic increment gives each index to one thread, and a thread
	// stops when the index passes the end.
	std::atomic<std::size_t> next{0};

	auto work = [&]() {
		// One decoder per thread, since it keeps the status and level of its last decode.
		TDecorder d;
		for (std::size_t i = next++; i < symbols.size(); i = next++) {
			const TSymbolFile& s = symbols[i];
			const std::int32_t side = s.Matrix.Width();
			// A symbol that fails undamaged would make its damaged results meaningless, so it is
			// reported, counted in bad and left out.
			if (d.DecodeMatrix(s.Matrix, side) != s.Bytes || !d.ErrorStatus.empty()) {
				report.Add(s.File + ": the intact symbol does not read");
				++bad;
				continue;
			}
			for (std::int32_t blank = 0; blank < 2; ++blank) {
				TPlaneBoolean base = Copy(s.Matrix);
				// Makes the 15 modules of the second copy light, so nothing useful is left there
				// to fall back on.
				if (blank)
					for (std::int32_t k = 0; k < 15; ++k) {
						const TPoint q = FormatModule(1, k, side);
						base[q.X][q.Y] = false;
					}
				for (std::size_t pi = 0; pi < patterns.size(); ++pi) {
					const std::int32_t p = patterns[pi];
					// A new copy per pattern keeps the flips of one pattern from adding to the
					// next.
					TPlaneBoolean m = Copy(base);
					for (std::int32_t k = 0; k < 15; ++k)
						if ((p >> k) & 1) {
							const TPoint q = FormatModule(0, k, side);
							m[q.X][q.Y] = !m[q.X][q.Y];
						}
					const std::string what = s.File + " pattern " + std::to_string(p) + (blank ? " copy 2 blank" : "");
					const std::string text = d.DecodeMatrix(m, side);
					++once[blank].Decodes;
					if (d.ErrorStatus.empty()) {
						++once[blank].Read;
						// Right bytes with a wrong level count as wrong here, whereas the check
						// for trying harder compares the bytes alone.
						if (d.GetErrorCollectionLevel() != s.Level || text != s.Bytes) {
							++once[blank].Wrong;
							report.Add(what + ": one attempt gave wrong bytes or level");
						}
					}
					const bool onceRead = d.ErrorStatus.empty();
					const auto r = reader::ReadMatrix(m, side, false);
					++harder[blank].Decodes;
					if (r) {
						++harder[blank].Read;
						// The key drops what follows '=' in the description, so that attempts
						// differing in their details share one row; without '=' the whole text is
						// used. The clamp keeps the index within "LMQH".
						if (!onceRead)
							report.Count(std::string(states[blank]) + ", trying harder only: " +
										 (r->how.empty() ? "symbol half" : r->how.substr(0, r->how.find('='))) +
										 ", level " + "LMQH"[std::clamp(r->level, 0, 3)] + " of " + "LMQH"[s.Level]);
						if (r->text != s.Bytes) {
							++harder[blank].Wrong;
							report.Add(what + ": trying harder gave wrong bytes (" + r->how + ")");
						}
					}
					// Drawing and reading an image costs far more than a matrix decode, hence the
					// sampling by position in the list.
					if (!blank && pi % static_cast<std::size_t>(imageEvery) == 0) {
						std::int32_t size = 0;
						// The view holds a pointer into this buffer, so the buffer has to stay
						// alive through both reads.
						const auto rgb = Draw(m, size);
						ImageView view;
						view.data = rgb.data();
						view.width = size;
						view.height = size;
						view.format = PixelFormat::RGB8;
						for (const bool tryHarder : {false, true}) {
							ReaderOptions options;
							options.tryHarder = tryHarder;
							const ReadResult rr = ReadQRCode(view, options);
							TCounts& c = tryHarder ? imagesHard : imagesFast;
							++c.Decodes;
							if (rr.ok) {
								++c.Read;
								if (rr.bytes != s.Bytes) {
									++c.Wrong;
									report.Add(what + ": image read gave wrong bytes (" + rr.attempt + ")");
								}
							}
						}
					}
				}
			}
		}
	};
	std::vector<std::thread> pool;
	for (std::int32_t t = 0; t < threads; ++t)
		pool.emplace_back(work);
	// Joining before going on makes the workers' results visible and lets the rest of main use the
	// report and the counters undisturbed.
	for (auto& t : pool)
		t.join();

	const TStreamCounts sc = CheckStreams(streams, report);

	std::printf(
		"symbols %zu (versions 1-7, every level and mask), patterns per copy-2 state %zu (4 and 5 wrong bits)\n",
		symbols.size(), patterns.size());
	for (std::int32_t b = 0; b < 2; ++b) {
		std::printf("%-14s one attempt:   decodes %lld read %lld wrong %lld\n", states[b],
					static_cast<long long>(once[b].Decodes.load()), static_cast<long long>(once[b].Read.load()),
					static_cast<long long>(once[b].Wrong.load()));
		std::printf("%-14s trying harder: decodes %lld read %lld wrong %lld\n", states[b],
					static_cast<long long>(harder[b].Decodes.load()), static_cast<long long>(harder[b].Read.load()),
					static_cast<long long>(harder[b].Wrong.load()));
	}
	std::printf("images (every %d-th pattern, copy 2 intact), one attempt: reads %lld read %lld wrong %lld\n",
				imageEvery, static_cast<long long>(imagesFast.Decodes.load()),
				static_cast<long long>(imagesFast.Read.load()), static_cast<long long>(imagesFast.Wrong.load()));
	std::printf("images (every %d-th pattern, copy 2 intact), trying harder: reads %lld read %lld wrong %lld\n",
				imageEvery, static_cast<long long>(imagesHard.Decodes.load()),
				static_cast<long long>(imagesHard.Read.load()), static_cast<long long>(imagesHard.Wrong.load()));
	std::printf("malformed streams %lld (%zu kinds, versions 1-7, every level): reported as read %lld\n",
				static_cast<long long>(sc.Streams), Malformations().size(), static_cast<long long>(sc.ReportedRead));
	std::printf("their well-formed beginnings, terminated: %lld, refused %lld\n", static_cast<long long>(sc.Controls),
				static_cast<long long>(sc.ControlsRefused));
	for (const auto& [way, n] : report.Ways)
		std::printf("  %s: %lld\n", way.c_str(), static_cast<long long>(n));
	for (const std::string& w : report.Wrong)
		std::printf("  %s\n", w.c_str());
	// Refused controls and undamaged symbols that fail count against the run as well, because
	// without them the absence of wrong reads would prove little.
	const bool clean = bad == 0 && sc.ReportedRead == 0 && sc.ControlsRefused == 0 && once[0].Wrong == 0 &&
					   once[1].Wrong == 0 && harder[0].Wrong == 0 && harder[1].Wrong == 0 && imagesFast.Wrong == 0 &&
					   imagesHard.Wrong == 0;
	return clean ? 0 : 1;
}

/*
 * Computes SHA-1 by the standard steps: a padded copy of the input is split into 64-byte blocks,
 * and the result of each block's 80 rounds is added to five state words, which are printed as hex
 * at the end.
 */
#include "cli/Sha1.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace velane::cli {

namespace {

// n must be 1 to 31, since a shift by 32 is undefined.
std::uint32_t Rotl(std::uint32_t v, int n)
{
	return (v << n) | (v >> (32 - n));
}

} // namespace

std::string Sha1Hex(const std::string& bytes)
{
	std::array<std::uint32_t, 5> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
	std::string msg = bytes;
	const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
	msg.push_back(static_cast<char>(0x80));
	// Leaves 8 bytes of the last block for the length: 3 input bytes are padded to 56, but 56
	// input bytes to 120, which takes a second block.
	while (msg.size() % 64 != 56)
		msg.push_back('\0');
	for (int i = 7; i >= 0; --i)
		msg.push_back(static_cast<char>((bitLength >> (8 * i)) & 0xFF));

	for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
		std::array<std::uint32_t, 80> w{};
		for (int i = 0; i < 16; ++i) {
			// Reading through unsigned char keeps bytes of 0x80 and above from sign extension.
			const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + chunk + 4 * i);
			w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
		}
		for (int i = 16; i < 80; ++i)
			w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
		std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
		for (int i = 0; i < 80; ++i) {
			std::uint32_t f, k;
			if (i < 20) {
				f = (b & c) | (~b & d);
				k = 0x5A827999u;
			} else if (i < 40) {
				f = b ^ c ^ d;
				k = 0x6ED9EBA1u;
			} else if (i < 60) {
				f = (b & c) | (b & d) | (c & d);
				k = 0x8F1BBCDCu;
			} else {
				f = b ^ c ^ d;
				k = 0xCA62C1D6u;
			}
			const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
			e = d;
			d = c;
			c = Rotl(b, 30);
			b = a;
			a = t;
		}
		h[0] += a;
		h[1] += b;
		h[2] += c;
		h[3] += d;
		h[4] += e;
	}
	std::string hex;
	char buf[9];
	for (auto v : h) {
		// Zero padding keeps each word at 8 digits.
		std::snprintf(buf, sizeof buf, "%08x", v);
		hex += buf;
	}
	return hex;
}

} // namespace velane::cli

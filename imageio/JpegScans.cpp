#include "imageio/JpegScans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace velane {
namespace {

struct TComponent {
	std::uint8_t Id = 0;
	std::uint64_t Blocks = 0;
	// Per coefficient, the lowest bit coded so far (the point transform of its last
	// scan); -1 while none is.
	std::array<int, 64> Bit{};
	bool Scanned = false;
};

std::uint32_t Get16(const std::uint8_t* p) noexcept
{
	return (std::uint32_t{p[0]} << 8) | p[1];
}

bool IsFrame(std::uint8_t marker) noexcept
{
	// SOF0 to SOF15, apart from DHT (C4), JPG (C8) and DAC (CC).
	return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Past the entropy-coded data that starts at i: to the next marker's 0xFF.
std::size_t SkipScanData(const std::uint8_t* data, std::size_t size, std::size_t i) noexcept
{
	while (i + 1 < size) {
		const void* mark = std::memchr(data + i, 0xFF, size - i - 1);
		if (mark == nullptr)
			return size;
		i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data);
		const std::uint8_t next = data[i + 1];
		if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
			i += 2; // a stuffed byte or a restart marker: still the scan's data
		else if (next == 0xFF)
			++i; // fill bytes before a marker
		else
			return i;
	}
	return size;
}

} // namespace

std::string JpegScanProblem(const std::uint8_t* data, std::size_t size)
{
	if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
		return {};
	std::vector<TComponent> components;
	bool progressive = false;
	bool framed = false;
	std::uint64_t blocks = 0;
	std::uint64_t work = 0;
	std::uint32_t scans = 0;
	std::size_t i = 2;
	while (i < size) {
		// Anything between markers is skipped, as the decoder skips it.
		if (data[i] != 0xFF) {
			++i;
			continue;
		}
		while (i < size && data[i] == 0xFF)
			++i;
		if (i >= size)
			break;
		const std::uint8_t marker = data[i++];
		if (marker == 0xD9)
			break;
		if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
			continue;
		if (i + 2 > size)
			break;
		const std::uint32_t length = Get16(data + i);
		if (length < 2 || i + length > size)
			break;
		const std::uint8_t* segment = data + i + 2;
		const std::uint32_t body = length - 2;
		i += length;

		if (IsFrame(marker)) {
			if (framed || body < 6)
				return {}; // a second frame or a short one: the decoder refuses it
			framed = true;
			progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
			const std::uint64_t height = Get16(segment + 1), width = Get16(segment + 3);
			const std::uint32_t count = segment[5];
			if (width == 0 || height == 0 || count == 0 || body < 6 + 3 * count)
				return {};
			int hMax = 1, vMax = 1;
			for (std::uint32_t c = 0; c < count; ++c) {
				hMax = std::max(hMax, segment[6 + 3 * c + 1] >> 4);
				vMax = std::max(vMax, segment[6 + 3 * c + 1] & 15);
			}
			for (std::uint32_t c = 0; c < count; ++c) {
				const int h = std::max(1, segment[6 + 3 * c + 1] >> 4), v = std::max(1, segment[6 + 3 * c + 1] & 15);
				TComponent component;
				component.Id = segment[6 + 3 * c];
				// Its samples, rounded up, in blocks of 8 x 8, rounded up.
				const std::uint64_t columns = (width * h + hMax - 1) / hMax, rows = (height * v + vMax - 1) / vMax;
				component.Blocks = ((columns + 7) / 8) * ((rows + 7) / 8);
				component.Bit.fill(-1);
				blocks += component.Blocks;
				components.push_back(component);
			}
			continue;
		}
		if (marker != 0xDA)
			continue;

		// A scan: its components, its band of coefficients and its bit positions.
		if (!framed || body < 1)
			return {};
		const std::uint32_t count = segment[0];
		if (count == 0 || body < 1 + 2 * count + 3)
			return {};
		const std::uint32_t first = segment[1 + 2 * count], last = segment[2 + 2 * count];
		const int low = segment[3 + 2 * count] & 15;
		if (first > last || last > 63)
			return {}; // the decoder refuses the parameters itself
		++scans;
		for (std::uint32_t c = 0; c < count; ++c) {
			const std::uint8_t id = segment[1 + 2 * c];
			const auto found =
				std::find_if(components.begin(), components.end(), [id](const TComponent& k) { return k.Id == id; });
			if (found == components.end())
				return {};
			TComponent& component = *found;
			work += component.Blocks;
			if (!progressive) {
				// A sequential scan codes its components completely.
				if (component.Scanned)
					return "scan " + std::to_string(scans) + " repeats a component already complete";
				component.Scanned = true;
				continue;
			}
			for (std::uint32_t k = first; k <= last; ++k) {
				int& bit = component.Bit[k];
				// Each scan of a coefficient must code bits below those coded before.
				if (bit >= 0 && low >= bit)
					return "scan " + std::to_string(scans) + " adds no bits to coefficients already coded" +
						   (bit == 0 ? " completely" : "");
				bit = low;
			}
		}
		if (work > MostScanPasses * blocks)
			return "scans that take more than " + std::to_string(MostScanPasses) + " passes over the image";
		i = SkipScanData(data, size, i);
	}
	return {};
}

} // namespace velane

// Reading a fuzzer's bytes as the parameters of one run. Every read succeeds: past
// the end of the input the reads answer zero, so any input is a valid run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velane::fuzz {

class TFuzzInput {
public:
	TFuzzInput(const std::uint8_t* data, std::size_t size) noexcept : Data(data), Size(size) {}

	std::size_t Remaining() const noexcept { return Size - Used; }
	const std::uint8_t* Rest() const noexcept { return Data + Used; }

	std::uint8_t Byte() noexcept { return Used < Size ? Data[Used++] : 0; }
	std::uint16_t U16() noexcept { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
	std::uint32_t U32() noexcept
	{
		std::uint32_t v = U16();
		return v | (static_cast<std::uint32_t>(U16()) << 16);
	}
	std::int32_t I32() noexcept { return static_cast<std::int32_t>(U32()); }

	// A setting: most selector bytes give a value in [low, high], the rest take a
	// whole 32-bit value from the input, so that the extremes are reached as well.
	std::int32_t Setting(std::int32_t low, std::int32_t high) noexcept
	{
		const std::uint8_t selector = Byte();
		if (selector >= 224)
			return I32();
		return low + static_cast<std::int32_t>(selector % static_cast<std::uint32_t>(high - low + 1));
	}

	// Bit i of the rest of the input, row-major; false past the end.
	bool Bit(std::size_t i) const noexcept
	{
		const std::size_t byte = Used + i / 8;
		return byte < Size && ((Data[byte] >> (7 - i % 8)) & 1) != 0;
	}

private:
	const std::uint8_t* Data;
	std::size_t Size;
	std::size_t Used = 0;
};

// A failed invariant: a fault the sanitizers cannot see (a wrong answer), reported
// as a crash so that the fuzzer keeps the input.
[[noreturn]] inline void Fault(const char* what) noexcept
{
	std::fputs("fuzz invariant failed: ", stderr);
	std::fputs(what, stderr);
	std::fputc('\n', stderr);
	std::abort();
}

} // namespace velane::fuzz

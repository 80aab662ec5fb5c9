// The processor's instructions beyond the x86-64 baseline, chosen at run time: one test of the
// processor's features and the attributes that let the loader pick a function's variant.
#pragma once

// Kernels written for AVX2 by hand, called only where HasAvx2() says the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define VELANE_X86_KERNELS 1
#else
#define VELANE_X86_KERNELS 0
#endif

// Variants of a function compiled for each target named, the loader choosing one for the
// processor; where the toolchain cannot, and under AddressSanitizer, the one the baseline gives.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones) && !defined(__SANITIZE_ADDRESS__)
#define VELANE_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
#endif
#ifndef VELANE_TARGET_CLONES
#define VELANE_TARGET_CLONES(...)
#endif

// Byte kernels vectorise well only with byte shuffles and wide multiplies, which the baseline lacks.
#define VELANE_PIXEL_KERNEL VELANE_TARGET_CLONES("avx2", "ssse3", "default")
// Bit kernels count and pick out set bits: the baseline has no instruction for either and the
// count becomes a library call.
#define VELANE_BIT_KERNEL VELANE_TARGET_CLONES("arch=x86-64-v3", "popcnt", "default")

namespace velane {

#if VELANE_X86_KERNELS
// Asked once; the processor's features are read first, should this run before the constructors that would.
inline bool HasAvx2() noexcept
{
	static const bool avx2 = [] {
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx2") != 0;
	}();
	return avx2;
}
#endif

} // namespace velane

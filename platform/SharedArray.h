// Shared arrays for planes and dynamic arrays. Standard libraries without the
// array forms of make_shared (emscripten's libc++) get them through make_unique,
// which clears the storage either way.
#pragma once

#include <cstddef>
#include <memory>

namespace velane {

// n value-initialised elements.
template <class T>
std::shared_ptr<T[]> MakeSharedArray(std::size_t n)
{
#if defined(__cpp_lib_shared_ptr_arrays) && __cpp_lib_shared_ptr_arrays >= 201707L
	return std::make_shared<T[]>(n);
#else
	return std::shared_ptr<T[]>(std::make_unique<T[]>(n));
#endif
}

// n elements left unset where the library allows it, for a caller that writes each before reading it.
template <class T>
std::shared_ptr<T[]> MakeSharedArrayForOverwrite(std::size_t n)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
	return std::make_shared_for_overwrite<T[]>(n);
#else
	return MakeSharedArray<T>(n);
#endif
}

} // namespace velane

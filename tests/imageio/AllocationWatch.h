// Watches the sizes asked of operator new, to show that a declared image size
// alone allocates nothing large.
#pragma once

#include <cstddef>

namespace velane::test {

// While one exists, records the largest single allocation by operator new.
class TAllocationWatch {
public:
	TAllocationWatch();
	~TAllocationWatch();
	TAllocationWatch(const TAllocationWatch&) = delete;
	TAllocationWatch& operator=(const TAllocationWatch&) = delete;

	std::size_t Largest() const;
};

} // namespace velane::test

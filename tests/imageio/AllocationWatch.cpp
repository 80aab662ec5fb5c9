#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> Watching{false};
std::atomic<std::size_t> LargestRequest{0};

} // namespace

// The standard library's array and sized forms forward to these; the nothrow ones are
// replaced too, since AddressSanitizer intercepts those itself and would pair its own
// allocation with the free below (std::stable_sort's buffer is one).
void* operator new(std::size_t size)
{
	if (Watching.load(std::memory_order_relaxed)) {
		std::size_t seen = LargestRequest.load(std::memory_order_relaxed);
		while (size > seen && !LargestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
		}
	}
	if (void* p = std::malloc(size != 0 ? size : 1))
		return p;
	throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	try {
		return ::operator new(size);
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return ::operator new(size, std::nothrow);
}

void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

namespace velane::test {

TAllocationWatch::TAllocationWatch()
{
	LargestRequest = 0;
	Watching = true;
}

TAllocationWatch::~TAllocationWatch()
{
	Watching = false;
}

std::size_t TAllocationWatch::Largest() const
{
	return LargestRequest.load();
}

} // namespace velane::test

// The fake host's failing allocations: the process's operator new, which
// fails on command (fail_allocations) as it fails when memory runs out, and
// is malloc's otherwise. Built with exceptions, as the standard library is:
// a failed plain `new` throws std::bad_alloc, as it does for real.

#include <atomic>
#include <cstdlib>
#include <new>

#include "fake_state.h"

namespace platform::fake {
namespace {

// Allocations from now that still succeed before the failures; 0 when none
// are armed.
std::atomic<std::uint64_t> succeed_before{0};
std::atomic<std::uint64_t> failures_left{0};
thread_local int own_work_depth = 0;

bool fails_now() {
  if (failures_left.load() == 0 || own_work_depth != 0) return false;
  std::uint64_t before = succeed_before.load();
  while (before != 0) {
    if (succeed_before.compare_exchange_weak(before, before - 1)) return false;
  }
  std::uint64_t left = failures_left.load();
  while (left != 0) {
    if (failures_left.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): the process's
// allocator itself, over malloc.
void* allocate(std::size_t size) {
  if (fails_now()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)

}  // namespace

void fail_allocations(std::uint64_t after, std::uint64_t count) {
  failures_left.store(0);
  succeed_before.store(after);
  failures_left.store(count);
}

namespace detail {

OwnWork::OwnWork() {
  ++own_work_depth;
}

OwnWork::~OwnWork() {
  --own_work_depth;
}

void reset_allocations() {
  failures_left.store(0);
  succeed_before.store(0);
}

}  // namespace detail
}  // namespace platform::fake

// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  if (void* memory = platform::fake::allocate(size)) return memory;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  if (void* memory = platform::fake::allocate(size)) return memory;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return platform::fake::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return platform::fake::allocate(size);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete[](void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)

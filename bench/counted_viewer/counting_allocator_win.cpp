// The viewer with every C++ allocation counted: operator new and delete are replaced for this program alone, and a
// thread prints what the program holds every ten seconds, beside what the process's heaps hold in all (the C
// libraries', the decoders' and the platform's blocks among them), so that a session's growth can be put down to
// our own objects or to someone else's.
#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace tavrel::bench {
namespace {

// Blocks of a picture's size and more, counted apart: 1080p's are 3 MiB.
constexpr size_t kLarge = size_t{1} << 20;

struct Counts {
  std::atomic<int64_t> live{0};
  std::atomic<int64_t> live_bytes{0};
  std::atomic<int64_t> large{0};
  std::atomic<int64_t> large_bytes{0};
  std::atomic<uint64_t> made{0};
};

Counts counts;

// Each block carries its size and where the C library's own block begins, just before the address handed out.
struct Header {
  void* raw;
  size_t size;
};
constexpr size_t kHeaderRoom = 16;
static_assert(sizeof(Header) <= kHeaderRoom);

void count(size_t size, int sign) {
  counts.live.fetch_add(sign, std::memory_order_relaxed);
  counts.live_bytes.fetch_add(sign * static_cast<int64_t>(size), std::memory_order_relaxed);
  if (size >= kLarge) {
    counts.large.fetch_add(sign, std::memory_order_relaxed);
    counts.large_bytes.fetch_add(sign * static_cast<int64_t>(size), std::memory_order_relaxed);
  }
}

void* allocate(size_t size, size_t alignment) noexcept {
  alignment = std::max(alignment, kHeaderRoom);
  void* raw = std::malloc(size + alignment + kHeaderRoom);
  if (raw == nullptr) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw) + kHeaderRoom;
  const uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
  auto* header = reinterpret_cast<Header*>(aligned - kHeaderRoom);
  header->raw = raw;
  header->size = size;
  count(size, 1);
  counts.made.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

void* allocate_or_throw(size_t size, size_t alignment) {
  void* block = allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  auto* header = reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderRoom);
  count(header->size, -1);
  std::free(header->raw);
}

// Busy blocks and their bytes over every heap of the process; each minute, also each heap's own figures and the
// regions it spans, to be matched against the process's mappings.
std::pair<uint64_t, uint64_t> heap_use(bool by_heap) {
  HANDLE heaps[64];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
  uint64_t blocks = 0, bytes = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    uint64_t heap_blocks = 0, heap_bytes = 0, heap_free = 0;
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_REGION) != 0 && by_heap) {
        std::fprintf(stderr, "  heap %lu region %p committed %.2f MiB, uncommitted %.2f MiB\n", i, entry.lpData,
                     static_cast<double>(entry.Region.dwCommittedSize) / (1 << 20),
                     static_cast<double>(entry.Region.dwUnCommittedSize) / (1 << 20));
      }
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) {
        if ((entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0) heap_free += entry.cbData;
        continue;
      }
      ++heap_blocks;
      heap_bytes += entry.cbData;
    }
    HeapUnlock(heaps[i]);
    if (by_heap) {
      std::fprintf(stderr, "  heap %lu at %p%s%s: %llu blocks, %.2f MiB; free %.2f MiB\n", i, heaps[i],
                   heaps[i] == GetProcessHeap() ? " (the process's)" : "",
                   heaps[i] == reinterpret_cast<HANDLE>(_get_heap_handle()) ? " (the C library's)" : "",
                   static_cast<unsigned long long>(heap_blocks), static_cast<double>(heap_bytes) / (1 << 20),
                   static_cast<double>(heap_free) / (1 << 20));
    }
    blocks += heap_blocks;
    bytes += heap_bytes;
  }
  return {blocks, bytes};
}

DWORD WINAPI report(void*) {
  const ULONGLONG start = GetTickCount64();
  for (uint64_t round = 1;; ++round) {
    Sleep(10'000);
    const auto [blocks, bytes] = heap_use(round % 6 == 0);
    std::fprintf(
        stderr,
        "allocations at %llu s: ours %lld blocks, %.2f MiB, of which %lld of 1 MiB or more, %.2f MiB; %llu "
        "made; the heaps %llu blocks, %.2f MiB\n",
        static_cast<unsigned long long>((GetTickCount64() - start) / 1000), static_cast<long long>(counts.live.load()),
        static_cast<double>(counts.live_bytes.load()) / (1 << 20), static_cast<long long>(counts.large.load()),
        static_cast<double>(counts.large_bytes.load()) / (1 << 20), static_cast<unsigned long long>(counts.made.load()),
        static_cast<unsigned long long>(blocks), static_cast<double>(bytes) / (1 << 20));
    std::fflush(stderr);
  }
}

// Started before main; the process's end takes the thread down with it.
const bool reporting = [] {
  const HANDLE thread = CreateThread(nullptr, 0, report, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
  return thread != nullptr;
}();

}  // namespace
}  // namespace tavrel::bench

using tavrel::bench::allocate;
using tavrel::bench::allocate_or_throw;
using tavrel::bench::release;

void* operator new(size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](size_t size) { return allocate_or_throw(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t) noexcept { release(block); }
void operator delete[](void* block, size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

#include "playback/video/shared_slots.hpp"

namespace tavrel::video {

uint64_t next_pool_generation() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tavrel::video

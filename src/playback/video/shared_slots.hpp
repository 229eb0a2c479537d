#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "playback/video/decoded_frame.hpp"

// The bookkeeping of a pool of shareable textures that a decoder copies its pictures into, in turn, for the
// presenter to open on its own device. The textures themselves are the platform's; here is only who may write which
// slot, and which build of the pool a handle belongs to.
namespace tavrel::video {

// Every successful build of any shareable-texture pool of the process takes the next number, the first being 1, so
// that a handle value that a later build reuses is told apart.
uint64_t next_pool_generation();

// A pool's slots, owned by the decoder's thread. A slot is handed out with a lease that its frame carries: while
// any frame holds it, the slot is neither rewritten nor, when the pool is rebuilt, released. The slot's own
// destructor releases its texture and closes its handle, on whichever thread drops the last lease.
template <class Slot>
class SlotRing {
 public:
  // Replaces the slots with a new build; slots of the old one live on as long as a frame holds them.
  void rebuild(std::vector<std::shared_ptr<Slot>> slots) {
    owner_.check();
    slots_ = std::move(slots);
    next_ = 0;
    generation_ = next_pool_generation();
  }
  void clear() {
    owner_.check();
    slots_.clear();
    next_ = 0;
  }

  bool built() const {
    owner_.check();
    return !slots_.empty();
  }
  uint64_t generation() const {
    owner_.check();
    return generation_;
  }

  // The next slot in turn that no frame holds, or null when every one is still queued or shown. Only this thread
  // hands out leases and other threads only drop them, so a slot seen unheld stays unheld.
  std::shared_ptr<Slot> take_next() {
    owner_.check();
    for (size_t tried = 0; tried < slots_.size(); ++tried) {
      const size_t index = (next_ + tried) % slots_.size();
      if (slots_[index].use_count() == 1) {
        next_ = index + 1;
        return slots_[index];
      }
    }
    return nullptr;
  }

  static SlotLease lease(std::shared_ptr<Slot> slot) { return std::shared_ptr<const void>(std::move(slot)); }

 private:
  std::vector<std::shared_ptr<Slot>> slots_;
  size_t next_ = 0;
  uint64_t generation_ = 0;
  ThreadOwner owner_{"SlotRing"};
};

}  // namespace tavrel::video

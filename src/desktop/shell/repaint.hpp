#pragma once

#include <functional>
#include <memory>

#include "common/base/shared.hpp"

namespace tavrel::shell {

// Lets threads that started before the window exists ask it for a new frame. Copies share one slot, which the
// window fills once it is up; until then a request does nothing. Any thread.
class RepaintHandle {
 public:
  RepaintHandle() : slot_(std::make_shared<Shared<std::function<void()>>>()) {}

  void set_waker(std::function<void()> wake) const { slot_->set(std::move(wake)); }

  void request() const {
    // Copied out so that the window's wake-up runs outside the lock.
    if (const auto wake = slot_->get()) wake();
  }

 private:
  std::shared_ptr<Shared<std::function<void()>>> slot_;
};

}  // namespace tavrel::shell

#include "desktop/account/sign_in_clock.hpp"

#include <condition_variable>
#include <mutex>

namespace tavrel::account {
namespace {

class SystemClock final : public SignInClock {
 public:
  UnixMs unix_ms() const override { return now_unix_ms(); }

  bool pause(std::stop_token stop, Duration span) const override {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, stop, span, [&] { return stop.stop_requested(); });
  }
};

}  // namespace

std::shared_ptr<const SignInClock> system_sign_in_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace tavrel::account

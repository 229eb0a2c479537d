#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/base/channel.hpp"
#include "common/base/file.hpp"
#include "common/base/thread_owner.hpp"
#include "desktop/shell/repaint.hpp"

// One running window per copy of the program and Windows user. A later launch (Windows starting the program for a
// double-clicked ticket, say) hands its first argument to that window over loopback TCP and ends; when no window
// answers, it becomes the window itself. Every failure here only means running unshared.
namespace tavrel::shell {

// Each item is one accepted hand-over: the later launch's first argument, or none when it had no arguments.
using Handovers = Channel<std::optional<std::string>>;

inline constexpr std::string_view kListenerThread = "tavrel-instance";

// The thread that serves later launches. Destroying it ends the thread and waits for it, which takes no longer than
// the thread's current round: it never waits on a launch.
class HandoverListener {
 public:
  virtual ~HandoverListener() = default;
};

// What the window keeps for its whole life. Owned by the main thread; the listener thread holds only the sending
// end of the channel and a copy of the repaint handle.
class PrimaryInstance {
 public:
  // A window that nobody can reach: no token, no announcement, a channel that never yields.
  static PrimaryInstance unshared() { return PrimaryInstance({}, {}, std::nullopt, {}, nullptr); }

  PrimaryInstance(Handovers::Receiver receiver, std::string token, std::optional<Path> advert_path,
                  RepaintHandle repaint, std::unique_ptr<HandoverListener> listener)
      : receiver_(std::move(receiver)),
        token_(std::move(token)),
        advert_path_(std::move(advert_path)),
        repaint_(std::move(repaint)),
        listener_(std::move(listener)) {}
  PrimaryInstance(PrimaryInstance&& other) noexcept
      : receiver_(std::move(other.receiver_)),
        token_(std::move(other.token_)),
        advert_path_(std::exchange(other.advert_path_, std::nullopt)),
        repaint_(std::move(other.repaint_)),
        listener_(std::move(other.listener_)) {}
  PrimaryInstance& operator=(PrimaryInstance&&) = delete;
  // Ends the listener, then removes the announcement, unless a later launch has written its own meanwhile.
  ~PrimaryInstance();

  Handovers::Receiver& receiver() {
    owner_.check();
    return receiver_;
  }
  const std::string& token() const {
    owner_.check();
    return token_;
  }
  const std::optional<Path>& advert_path() const {
    owner_.check();
    return advert_path_;
  }
  const RepaintHandle& repaint() const {
    owner_.check();
    return repaint_;
  }

 private:
  Handovers::Receiver receiver_;
  std::string token_;
  std::optional<Path> advert_path_;
  RepaintHandle repaint_;
  std::unique_ptr<HandoverListener> listener_;
  ThreadOwner owner_{"PrimaryInstance"};
};

struct Claim {
  struct HandedOver {};

  std::variant<HandedOver, PrimaryInstance> outcome;
};

// Called once by start-up, before the window exists. `after_update` makes this launch the window whatever runs.
Claim claim(const std::optional<std::string>& first_argument, bool after_update);

}  // namespace tavrel::shell

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/time.hpp"
#include "stream/wire/host_message.hpp"

// Tells the person when a host display changes size, since the picture may then need a reconnect to look right.
// Plain code, owned by the session window on the main thread.
namespace tavrel::menus {

class HostDisplayWatch {
 public:
  // The host's monitors as they are now; the notice for the first one whose size is new. The first list of a session
  // is only remembered.
  std::optional<std::string> look(const std::vector<wire::MonitorInfo>& monitors);

 private:
  struct Seen {
    uint16_t monitor;
    uint32_t width;
    uint32_t height;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> last_;
};

// A text over the session picture for its first 12 seconds.
class TimedNotice {
 public:
  static constexpr auto kShown = std::chrono::seconds(12);

  void set(std::string text, Instant now) {
    text_ = std::move(text);
    since_ = now;
  }
  std::optional<std::string> shown(Instant now) const {
    if (!text_ || now - since_ >= kShown) return std::nullopt;
    return text_;
  }
  std::optional<Instant> since() const { return text_ ? std::optional(since_) : std::nullopt; }

 private:
  std::optional<std::string> text_;
  Instant since_{};
};

}  // namespace tavrel::menus

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/time.hpp"
#include "stream/session/session_status.hpp"

// The session window's title and the status it carries. Plain code, on the window's thread.
namespace tavrel::window {

// "Tavrel", then " - " and the name shown for the desktop: the display name when it is not blank, else the
// desktop asked for. Control characters inside the name become spaces.
std::string build_window_title(const std::optional<std::string>& display_name,
                               const std::optional<std::string>& desktop);

// The status as the title and the status line show it; none while the session is connected.
std::optional<std::string> session_status_text(const session::SessionStatus& status);

// One of "|", "/", "-", "\", turning once a second from the first time it is asked.
std::string_view spinner_char(Instant now);

// What the title shows, decided once a second from what the window knows then.
struct TitleFacts {
  std::optional<std::string> status;  // session_status_text
  std::optional<std::string> error;   // why the session failed or ended, if it did
  bool fps_in_title = false;
  uint32_t frames_presented = 0;
  Duration elapsed{};  // since the last decision
  std::string_view spinner = "|";
};

// Keeps the title in line with the session, and changes it only when it must.
class TitleKeeper {
 public:
  explicit TitleKeeper(std::string base) : base_(std::move(base)) {}

  const std::string& base() const { return base_; }
  // The new title, or none to leave the window's title as it is.
  std::optional<std::string> decide(const TitleFacts& facts);

 private:
  std::string base_;
  bool decorated_ = false;
};

}  // namespace tavrel::window

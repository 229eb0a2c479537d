#include "viewer/window/window_title.hpp"

#include <format>

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"

namespace tavrel::window {
namespace {

constexpr size_t kLongestReason = 512;

std::string shown_name(std::string_view name) {
  std::string shown;
  std::string_view rest = trim(name);
  while (!rest.empty()) {
    const size_t before = rest.size();
    const auto character = take_character(rest);
    if (!character) {
      shown.append(before - rest.size(), ' ');  // not valid text: a space as for any control
      continue;
    }
    append_character(shown, is_control(*character) ? U' ' : *character);
  }
  return shown;
}

std::string time_left(Duration left) {
  const int64_t seconds = std::max<int64_t>(0, std::chrono::floor<std::chrono::seconds>(left).count());
  if (seconds >= 60) return std::format("{}m{:02}s", seconds / 60, seconds % 60);
  return std::format("{}s", seconds);
}

}  // namespace

std::string build_window_title(const std::optional<std::string>& display_name,
                               const std::optional<std::string>& desktop) {
  std::string title = "Tavrel";
  std::optional<std::string_view> name;
  if (display_name && !trim(*display_name).empty()) {
    name = *display_name;
  } else if (desktop) {
    name = *desktop;
  }
  if (name && !trim(*name).empty()) title += " - " + shown_name(*name);
  return title;
}

std::optional<std::string> session_status_text(const session::SessionStatus& status) {
  return std::visit(
      Overloaded{
          [](const session::Connecting&) -> std::optional<std::string> { return "connecting\u2026"; },
          [](const session::Connected&) -> std::optional<std::string> { return std::nullopt; },
          [](const session::Reconnecting& again) -> std::optional<std::string> {
            return std::format("reconnecting\u2026 (attempt {}, retrying in {:.0f}s, giving up in {})", again.attempt,
                               fractional_seconds(again.delay), time_left(again.limit - again.elapsed));
          },
          // The reason may be a host's or a broker's own text, cut where it came in; held to a line here too.
          [](const session::GaveUp& gave_up) -> std::optional<std::string> {
            return "gave up: " + cap_peer_text(gave_up.reason, kLongestReason);
          },
      },
      status);
}

std::string_view spinner_char(Instant now) {
  static const Instant started = now;
  constexpr std::string_view kTurn[] = {"|", "/", "-", "\\"};
  return kTurn[(whole_ms(now - started) / 250) % 4];
}

std::optional<std::string> TitleKeeper::decide(const TitleFacts& facts) {
  if (facts.status) {
    decorated_ = true;
    return std::format("{} - {} {}", base_, facts.spinner, *facts.status);
  }
  if (facts.error) {
    decorated_ = true;
    return std::format("{} - {}", base_, cap_peer_text(*facts.error, kLongestReason));
  }
  if (facts.fps_in_title) {
    decorated_ = true;
    const double seconds = std::max(fractional_seconds(facts.elapsed), 1e-3);
    return std::format("{} - {:.0f} fps", base_, facts.frames_presented / seconds);
  }
  if (!decorated_) return std::nullopt;
  decorated_ = false;
  return base_;
}

}  // namespace tavrel::window

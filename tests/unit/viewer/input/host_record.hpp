#pragma once

#include <format>
#include <string>
#include <vector>

#include "common/base/overloaded.hpp"
#include "stream/wire/input_event.hpp"
#include "viewer/input/host_input.hpp"

// What the host received, one short line an event, so that a test reads as the host's log.
namespace tavrel::input {

inline std::string button_text(const wire::MouseButton& button) {
  return std::visit(Overloaded{
                        [](wire::LeftButton) { return std::string("left"); },
                        [](wire::RightButton) { return std::string("right"); },
                        [](wire::MiddleButton) { return std::string("middle"); },
                        [](wire::OtherButton other) { return std::format("other {}", other.code); },
                    },
                    button);
}

inline std::string event_text(const wire::InputEvent& event) {
  return std::visit(
      Overloaded{
          [](const wire::PointerMoved& at) { return std::format("at {},{} on {}", at.x, at.y, at.monitor); },
          [](const wire::ButtonChanged& change) {
            return std::format("{} {}", button_text(change.button), change.down ? "down" : "up");
          },
          [](const wire::Wheel& wheel) { return std::format("wheel {},{}", wheel.dx, wheel.dy); },
          [](const wire::Key& key) { return std::format("{:x} {}", key.code, key.down ? "down" : "up"); },
          [](const wire::CtrlAltDel&) { return std::string("ctrl+alt+del"); },
          [](const auto&) { return std::string("other"); },
      },
      event);
}

inline std::vector<std::string> events_text(const std::vector<wire::InputEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& event : events) lines.push_back(event_text(event));
  return lines;
}

// A session's input queue: takes events until told it is full, or that no session runs.
struct HostRecord {
  Delivery answer = Delivery::Sent;
  std::vector<std::string> received;

  SendInput sender() {
    return [this](const wire::InputEvent& event) {
      if (answer == Delivery::Sent) received.push_back(event_text(event));
      return answer;
    };
  }
  std::vector<std::string> take() { return std::exchange(received, {}); }
};

}  // namespace tavrel::input

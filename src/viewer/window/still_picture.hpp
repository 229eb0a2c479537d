#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/time.hpp"

// When a further monitor's window draws its last picture again. Plain code, on the window's thread.
namespace tavrel::window {

// A still desktop sends each monitor's picture once, so the window that shows it must keep it on the screen by
// itself. The system may lose a window's content, and does not always say so: a window shown in the same moment as
// its first picture is presented can come up black under Wine with an X window manager, with no paint message
// after it, and a resized swap chain holds no picture at all. So the last picture is drawn again when the window
// asks for a paint or takes a new size, when the lines over it change, and once a second while nothing new comes.
class StillPicture {
 public:
  static constexpr Duration kAgainEvery = std::chrono::seconds(1);

  // A picture, new or the last one again, was drawn with these lines over it.
  void drawn(Instant now, std::vector<std::string> lines);
  // What the window shows may be gone: the system asked for a paint, or the surface took a new size.
  void lost() { lost_ = true; }
  // The presenter was made again and holds no picture.
  void forget() { *this = {}; }

  // Whether the last picture is to be drawn again now, with these lines, when no new one waits.
  bool due(Instant now, const std::vector<std::string>& lines) const;

 private:
  std::optional<Instant> drawn_at_;  // none: the presenter holds no picture yet
  std::vector<std::string> lines_;
  bool lost_ = false;
};

}  // namespace tavrel::window

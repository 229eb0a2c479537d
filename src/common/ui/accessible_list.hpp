#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/rect.hpp"
#include "common/base/thread_owner.hpp"

// Plain code: no Windows header.
namespace tavrel::ui {

enum class Role { Button, CheckBox, TextBox, Text, Heading, ListItem, Status, Dialog, Link };

// One control as a screen reader, or a test, finds it.
struct Accessible {
  std::string label;
  Role role = Role::Text;
  Rect<float> rect;  // of the client area, in physical pixels
  bool focused = false;
  std::optional<bool> checked;
  std::optional<std::string> value;  // a text box's text
};

// What one frame drew, control by control, in drawing order. The widgets add to it while the frame is built; the
// window answers Windows from the last finished frame. Owned by the window's thread.
class AccessibleList {
 public:
  void begin_frame() {
    owner_.check();
    building_.clear();
  }
  void add(Accessible entry) {
    owner_.check();
    building_.push_back(std::move(entry));
  }
  void end_frame() {
    owner_.check();
    shown_.swap(building_);
  }

  const std::vector<Accessible>& shown() const {
    owner_.check();
    return shown_;
  }
  // The topmost control under a point: the last drawn wins, as it is the one drawn over the others.
  std::optional<size_t> at(float x, float y) const;

 private:
  std::vector<Accessible> building_;
  std::vector<Accessible> shown_;
  ThreadOwner owner_{"AccessibleList"};
};

}  // namespace tavrel::ui

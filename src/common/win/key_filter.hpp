#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/base/thread_owner.hpp"

// Plain code: no Windows header, so that the rules below read and test as data.
namespace tavrel::win {

// A key by its place on the keyboard: the set-1 scan code, with 0xE000 added for the extended keys.
struct PhysicalKey {
  uint16_t code = 0;

  static constexpr uint16_t kLeftControl = 0x001D;
  static constexpr uint16_t kRightAlt = 0xE038;
  static constexpr uint16_t kPrintScreen = 0xE037;

  friend bool operator==(PhysicalKey, PhysicalKey) = default;
};

// One keyboard message as the window received it. `time_ms` is the message's own time stamp.
struct KeyMessage {
  PhysicalKey key;
  bool down = false;
  uint32_t time_ms = 0;
};

// What the window hands on: every key sent down is released exactly once.
struct KeyEvent {
  PhysicalKey key;
  bool down = false;
  bool repeat = false;  // a down for a key that was already down

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns the keyboard messages of one window into key events, mending what Windows leaves out or adds:
// - AltGr arrives as a left Ctrl down that Windows invents, stamped with the right Alt's time, then the right Alt.
//   That Ctrl, and its release, are dropped.
// - PrintScreen gives only its release (the system takes the press for itself); its press is put before it.
// - A release of a key that went down elsewhere (before the window had focus) is dropped.
// - When focus goes, every held key is released, since the releases will go to another window.
// Owned by the window's thread.
class KeyFilter {
 public:
  // `next` is the message waiting behind this one in the queue, if any: AltGr's Ctrl is known only by what follows.
  std::vector<KeyEvent> on_key(const KeyMessage& message, const std::optional<KeyMessage>& next);
  std::vector<KeyEvent> on_focus_lost();

  bool held(PhysicalKey key) const;

 private:
  std::vector<PhysicalKey> held_;  // in the order they went down
  ThreadOwner owner_{"KeyFilter"};
};

}  // namespace tavrel::win
